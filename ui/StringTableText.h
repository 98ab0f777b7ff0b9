#pragma once

#include "app/StringTable.h"

#include <QString>

namespace zuzozav {

/// A text of the string table, which holds UTF-8, as Qt shows it.
inline QString StringTableText(unsigned id) {
    return QString::fromUtf8(LoadString(id));
}

} // namespace zuzozav
