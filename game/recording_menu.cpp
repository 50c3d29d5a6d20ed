/*
 * Draws the Recording submenu and acts on its clicks. Drawing places each element relative to the
 * popup and stores its rectangle in the state, which the click handler then tests; requests to the
 * game go through the host.
 */
#include "game/recording_menu.h"

#include "game/menu_popup.h"

namespace quatrane::game {

void draw_recording_contents(const PopupCanvas& c, PopupState& s, const PopupHost& host,
                             Rect popup) {
  const int left = popup.x + 40;
  const int toggle_x = popup.x + popup.w - 100;
  const int first_row = popup.y + 85;
  const int cx = popup.x + popup.w / 2;
  c.text->draw_at("Recording", TEXT_FONT, WHITE, left, first_row);
  s.recording_toggle = {toggle_x, first_row - 3, 70, 30};
  draw_toggle_button(c, s.recording_toggle, host.recording_enabled());
  // Rows 35 high are 45 apart, so 10 pixels stay free between them: for a popup at y 200 they
  // start at 335, 380 and 425.
  s.recording_replay = {cx - 110, first_row + 50, 220, 35};
  s.recording_open = {cx - 110, first_row + 95, 220, 35};
  s.recording_export = {cx - 110, first_row + 140, 220, 35};
  draw_submenu_button(c, s.recording_replay, "Replay Game");
  if (host.network_game()) {
    // The cover goes over the finished button, so its label shows through dimmed.
    fill_rect_alpha(c.renderer, &s.recording_replay, BLACK, 140);
  }
  draw_submenu_button(c, s.recording_open, "Open Recordings");
  draw_submenu_button(c, s.recording_export, "Export Game");
  s.recording_back = draw_back_button(c, popup);
}

void handle_recording_click(PopupState& s, PopupHost& host, Point p) {
  if (s.submenu_popup != Submenu::Recording) return;
  if (contains(s.recording_toggle, p)) {
    host.play_select();
    host.set_recording_enabled(!host.recording_enabled());
  } else if (contains(s.recording_replay, p)) {
    if (host.network_game()) return;  // disabled: no sound either
    host.play_select();
    // The submenu closes before the dialog is asked for, so it is not left open behind it.
    s.submenu_popup = Submenu::None;
    host.open_file_dialog("open_replay");
  } else if (contains(s.recording_open, p)) {
    host.play_select();
    host.open_recordings_folder();
  } else if (contains(s.recording_export, p)) {
    host.play_select();
    s.submenu_popup = Submenu::None;
    host.open_file_dialog("export");
  } else if (contains(s.recording_back, p)) {
    host.play_select();
    // The submenu is cleared as the menu opens, which keeps at most one of them open.
    s.submenu_popup = Submenu::None;
    s.show_menu_popup = true;
  }
}

}  // namespace quatrane::game
