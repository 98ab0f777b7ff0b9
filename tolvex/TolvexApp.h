#pragma once

namespace tolvex {

// The Tolvex program: checks whether compiled HTML Help files (.chm) are registered and, when
// they are not, runs the help runtime installer quietly and waits for it. It shows nothing.
class CTolvexApp {
public:
    virtual ~CTolvexApp() = default;

    // Does all of the program's work. Returns false, so that no message loop follows and the
    // program ends.
    virtual bool InitInstance();
};

} // namespace tolvex
