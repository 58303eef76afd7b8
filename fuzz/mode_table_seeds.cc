// Seeds for fuzz_mode_table: a mode table whose lines reach every field, and a settings file.
// Usage: seeds_mode_table FOLDER
#include <cstdio>
#include <string>

#include "SeedFolder.h"
#include "testkit/ModeLine.h"

int main(int argc, char** argv) {
  const std::string folder = fuzzseed::CorpusFolder(argc, argv);
  if (folder.empty()) return 2;
  testkit::ModeLine white;
  white.mode = 7;
  white.whiteFlag = 1;
  white.layers = 3;
  white.colorLayers = "1;3";
  white.whiteLayers = "2";
  white.charts[0] = {"wh", "wh_ms", "0;1", "2;3", "0"};
  white.charts[2] = {"roughs", "-1", "", "0;1;2;3;4;5;6;7;8;9;10;11;12", "1"};
  white.defaultRl = 5;
  const std::string table = "// modes\r\n\r\n" + testkit::ModeLine{}.Text() + "\r\n" + white.Text() + "\r\n";
  const std::string settings = "config_path=modes.cfg // table\nhtm2_mdl_path=b.dll\nhtm2_ini_path=b.ini\n"
                               "image_path=charts\nadditional_image_path=extra\nhtm2_control_type=1\n"
                               "base_res_x=360\nbase_res_y=720\nmin_paper_size_y=10\nmin_print_area_y=20\n";
  using fuzzseed::WriteSeed;
  const bool ok = WriteSeed(folder, "modes.cfg", std::string_view(table)) &&
                  WriteSeed(folder, "line.txt", std::string_view(white.Text())) &&
                  WriteSeed(folder, "settings.ini", std::string_view(settings));
  return ok ? 0 : 1;
}
