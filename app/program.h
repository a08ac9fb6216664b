#pragma once
// The program's start: the command line, then batch conversion or the
// modeller's window. main is only this call, so that a test can start the
// same program with a setting of its own changed first.
int programMain(int argc, char** argv);
