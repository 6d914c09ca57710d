// The headless build's entry point.
#include "win/gui/main.h"

int main(int argc, char** argv) { return orvane::gui::Main(std::vector<std::string>(argv, argv + argc)); }
