// tests/support/test_support.h: helpers shared by the unit tests.
#pragma once
#include <unistd.h>

#include <functional>
#include <string>

#include "frontend/frontend.h"

std::string TestData(const std::string& name);
// Runs the action with standard output sent to a string.
std::string CaptureOutput(const std::function<void()>& action);
// A fresh game, then the position of the FEN text.
int SetUpFen(const std::string& fen);
