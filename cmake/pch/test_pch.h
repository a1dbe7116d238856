// Precompiled for every test program: the widget set (the test support library brings Qt Widgets to
// all of them) and GoogleTest.
#include "widgets_pch.h"

#include <fstream>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
