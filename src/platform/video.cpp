/*
 * Holds the one screen state, built on first use; a mode change rewrites it in place, so
 * references from Video stay valid.
 */
#include "platform/video.h"

#include "platform/settings.h"

namespace kurvan::platform {

VideoState& Video() {
  static VideoState video;
  return video;
}

void SetVideoMode(std::uint8_t mode) {
  VideoState& v = Video();
  v.mode = mode;
  v.columns = kScreenColumns;
  v.rows = kScreenRows;
  v.page = 0;
  // Runs for graphics modes too; the last cell, 1999, fills bytes 3998 and 3999.
  for (int i = 0; i < kScreenCells; ++i) {
    v.cells[static_cast<std::size_t>(i) * 2] = ' ';
    v.cells[static_cast<std::size_t>(i) * 2 + 1] = 0x07;
  }
  v.cursorRow = 0;
  v.cursorCol = 0;
  v.cursorFirst = mode == 7 ? 11 : 6;
  v.cursorLast = mode == 7 ? 12 : 7;
}

void InitVideo() { SetVideoMode(SettingText("KURVAN_MONO") == "1" ? 7 : 3); }

}  // namespace kurvan::platform
