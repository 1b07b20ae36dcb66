// Compiled only by the tests: with Qt's header it must not build against the engine.
#include "engine/convert.h"
#ifndef ZERDAN_PROBE_WITHOUT_QT
#include <QString>
#endif

zerdan::Number ProbeValue() { return zerdan::ValueOfText("1"); }
