#pragma once
// Precompiled for the test executables: the windows' headers and Qt Test, which every test uses.
#include "pch_widgets.h"
#include <QtTest/QTest>
