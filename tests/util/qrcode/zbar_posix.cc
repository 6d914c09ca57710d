/*
 * Paints the module grid as a binary PGM image in a fresh temporary directory, runs zbarimg on it
 * through a shell pipe and returns the text it printed. ZbarAvailable only checks that the tool
 * runs at all. Each ZbarDecode call makes and removes its own directory, so calls share no files.
 */
#include "zbar.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "base/format.h"

namespace orvane::qrcode::testing {

namespace {
// Each module becomes a 2x2 pixel square: a 29-module grid with a margin of 4 gives a side of (29
// + 8) * 2 = 74 pixels.
constexpr int kPixelsPerModule = 2;
}

// A zero status means the shell found and ran the tool; its output is thrown away.
bool ZbarAvailable() { return ::system("zbarimg --version >/dev/null 2>&1") == 0; }

base::Result<std::string> ZbarDecode(const ModuleGrid& grid, int margin, bool inverted) {
  std::string dir_template = (std::filesystem::temp_directory_path() / "qrcode_test.XXXXXX").string();
  // mkdtemp overwrites the trailing XXXXXX in place, so afterwards the buffer holds the name of
  // the directory it made.
  if (::mkdtemp(dir_template.data()) == nullptr) return base::Fail(base::Error("mkdtemp failed"));
  const std::filesystem::path dir = dir_template;
  const std::filesystem::path image = dir / "code.pgm";

  const int side = (grid.size + 2 * margin) * kPixelsPerModule;
  // Every pixel starts white (255), so the margin and the light modules need no drawing.
  std::string pixels(static_cast<size_t>(side) * side, '\xff');
  // Module (x, y) fills the square whose top-left pixel is ((x + margin) * 2, (y + margin) * 2);
  // with a margin of 4, module (0, 0) covers pixels 8 and 9 in both directions.
  for (int y = 0; y < grid.size; ++y)
    for (int x = 0; x < grid.size; ++x)
      if (grid.at(x, y))
        for (int py = 0; py < kPixelsPerModule; ++py)
          for (int px = 0; px < kPixelsPerModule; ++px)
            pixels[((y + margin) * kPixelsPerModule + py) * side + (x + margin) * kPixelsPerModule + px] = 0;
  {
    // The inner scope closes the stream, flushing the file before zbarimg reads it.
    std::ofstream out(image, std::ios::binary);
    // Binary grey-scale header (width, height, maximum 255), then one byte per pixel, row by row.
    out << "P5\n" << side << " " << side << "\n255\n" << pixels;
  }

  // The image path is quoted for the shell and the tool's error output is discarded.
  const std::string command = base::Sprintf("zbarimg --raw -q -Sbinary %s'%s' 2>/dev/null",
                                            inverted ? "-Stest-inverted " : "", image.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return base::Fail(base::Error("popen failed"));
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = ::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  const int status = ::pclose(pipe);
  // The directory is removed before the status is judged, so the failure path cleans up too.
  std::filesystem::remove_all(dir);
  // An abnormal end or any non-zero exit counts as no code found; the raw wait status goes into
  // the message.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return base::Fail(base::Errorf("zbarimg found no code (status %d)", status));
  // Only one final line feed is removed.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

}  // namespace orvane::qrcode::testing
