#pragma once

// Shared helpers of the desktop tests live beside this header in support/.
