// frontend/main.cpp: the entry point. There are no arguments: the console loop runs the whole show.
#include "frontend/frontend.h"

int main() { ConsoleLoop(); }
