#include "main/type_out.h"

#include "platform/console.h"

// Newest character first, then one place behind it, and so on.
const uint8_t TrailColours[6] = {11, 9, 1, 9, 11, 15};

void TypeOut(Text<255> text) {
    const int16_t x = CursorColumn();
    const int16_t y = CursorRow();
    const int l = text.len;
    for (int i = 7; i <= l + 7; ++i) {
        MoveCursor(x, y);
        SetTextColor(8);
        for (int j = 1; j <= i; ++j) {
            if (j > i - 6) SetTextColor(TrailColours[i - j]);
            if (j <= l) WriteChar(text.At(j));
        }
        WaitMs(100);
        // A key pressed meanwhile is swallowed, one character per step, and
        // neither stops nor shortens the effect.
        if (KeyWaiting()) ReadKey();
    }
    SetTextColor(8);
    MoveCursor(x, y);
    WriteText(text);
    EndLine();
}
