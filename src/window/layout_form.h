#pragma once

namespace tonkelo {

// Vertical room of the window's layout. The full form is the window as it is
// designed; the compact one is for a screen too short to hold that, and gives
// up empty room only: no text, font, colour or widget size changes.
struct LayoutForm {
    int root_margin_v = 0;  // above the top bar and below START
    int root_spacing = 0;   // between top bar, card and START
    int card_margin_v = 0;  // inside the card, above and below its rows
    int card_spacing = 0;   // between the card's rows
    bool trim_note = false; // the note label only as tall as its capitals
};
inline constexpr LayoutForm FULL_LAYOUT{20, 14, 20, 12, false};
inline constexpr LayoutForm COMPACT_LAYOUT{6, 4, 6, 3, true};

} // namespace tonkelo
