// Drawing a dialog's controls with ImGui at their template positions. Nothing here
// changes the model or calls a procedure: every user action is queued (UiSdl_Queue)
// and applied after the frame.
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/plat_input.h"
#include "platform/plat_menu.h"
#include "platform/sdl/ui_sdl.h"

// Turns one dialog into ImGui widgets each frame and turns what the user did to them into UiAction
// records. UiSdl_DrawDialog walks the controls in model order, hands each kind to its helper, and
// afterwards gives the frame's key presses whatever meaning the controls have not claimed. The
// static flags here are reset at the start of that call, set by helpers during the walk and read
// by the key pass, so the controls must be drawn first. Version counters kept beside each control
// show when the program, rather than the user, changed text, selection, scrolling or a picture.
static bool uiEnterTaken;                    // a list view used this frame's Enter
// Set by UiSdl_DrawDialog before any control is drawn. UiSdl_PressedKeys uses it without a null
// test, so the helpers work only from within that call.
static const UiHost *uiDrawHost;             // the window being drawn

// The low 16 bits of an entry are the scancode; UI_KEY_REPEAT marks a press generated by holding
// the key. With repeat false a held key counts once, with repeat true it counts in each frame that
// brings another entry.
bool UiSdl_KeyPressed(const UiHost *host, int scancode, bool repeat)
{
    if (!host)
        return false;
    for (int key : host->keys)
        if ((key & 0xFFFF) == scancode && (repeat || !(key & UI_KEY_REPEAT)))
            return true;
    return false;
}

// The main and keypad Enter count alike. Repeats are left out, so holding the key does not
// activate a row or press a button again and again.
static bool UiSdl_EnterPressed(void)
{
    return UiSdl_KeyPressed(uiDrawHost, SDL_SCANCODE_RETURN, false) ||
           UiSdl_KeyPressed(uiDrawHost, SDL_SCANCODE_KP_ENTER, false);
}
// The general key pass stops while ImGui wants text input, which is the case when a field is being
// edited. This flag carries the field's Enter past that stop.
static bool uiFieldEnter;                    // Enter was pressed in a single-line field

// Zeroing first matters: callers fill in just the fields their kind needs, so a COMMAND given only
// an id goes out with code 0 and pos 0. An index of -1 means the action belongs to the dialog, not
// to a control.
static UiAction UiSdl_Action(int kind, PlatDlg *dlg, int ctl)
{
    UiAction action = {};
    action.kind = kind;
    action.dlg = dlg;
    action.ctl = ctl;
    return action;
}

// Takes 0xRRGGBB, so 0xFF8000 becomes red 255, green 128, blue 0, fully opaque. Negative values
// mean "no colour" and have to be caught by the caller.
static ImU32 UiSdl_Rgb(int32_t rgb)
{
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

// A non-zero result makes ImGui drop the character, so typing "-5" leaves "5". ImGui calls it only
// when the CharFilter flag is set, which is why both input calls can pass it unconditionally.
static int UiSdl_DigitsOnly(ImGuiInputTextCallbackData *data)
{
    return data->EventChar < '0' || data->EventChar > '9';
}

// The field edits sc.buffer, not the model; the model's text is copied in only when its version
// moves. ImGui may release a single-line field in the very frame Enter is pressed, so the Enter
// test below accepts a field just deactivated as well as an active one.
static void UiSdl_Edit(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc, bool focus)
{
    if (sc.textVersion != ctl.textVersion) {
        // The buffer size is what limits typing, so the limit counts bytes, not characters. Text
        // the program set beyond the limit still has to fit: limit 8 with 12 bytes of text gives
        // room 12 and a buffer of 13, the last byte being the terminator.
        size_t room = (size_t)(ctl.limit > 0 ? ctl.limit : 32767);
        room = std::max(room, ctl.text.size());
        sc.buffer.assign(room + 1, 0);
        std::memcpy(sc.buffer.data(), ctl.text.data(), ctl.text.size());
        sc.textVersion = ctl.textVersion;
        // An active field keeps its own copy of the text inside ImGui and would write it back over
        // the new buffer. The id is found by label, so "##edit" here must match the input calls
        // below and be looked up under the same PushID.
        if (ImGui::GetActiveID() == ImGui::GetID("##edit"))
            ImGui::ClearActiveID();          // the program's text wins over a half-typed one
    }
    ImGuiInputTextFlags flags = 0;
    if (ctl.style & PLAT_CS_PASSWORD)
        flags |= ImGuiInputTextFlags_Password;
    if (ctl.style & PLAT_CS_NUMBER)
        flags |= ImGuiInputTextFlags_CallbackCharFilter;
    if (ctl.style & PLAT_CS_READONLY)
        flags |= ImGuiInputTextFlags_ReadOnly;
    // Applies to the next widget submitted, so it has to stay ahead of the input call.
    if (focus)
        ImGui::SetKeyboardFocusHere();
    bool changed;
    if (ctl.style & PLAT_CS_MULTILINE) {
        changed = ImGui::InputTextMultiline("##edit", sc.buffer.data(), sc.buffer.size(),
                                            ImVec2((float)ctl.w, (float)ctl.h), flags,
                                            UiSdl_DigitsOnly);
    } else {
        ImGui::SetNextItemWidth((float)ctl.w);
        changed = ImGui::InputText("##edit", sc.buffer.data(), sc.buffer.size(), flags,
                                   UiSdl_DigitsOnly);
    }
    if (ImGui::IsItemActivated())
        UiSdl_Queue(UiSdl_Action(UI_ACT_FOCUS, dlg, index));
    // The whole content of the field is sent, not the single keystroke.
    if (changed) {
        UiAction action = UiSdl_Action(UI_ACT_TEXT, dlg, index);
        action.text = sc.buffer.data();
        UiSdl_Queue(action);
    }
    // Enter in a single-line field presses the default button, as in the system's dialogs.
    if (!(ctl.style & PLAT_CS_MULTILINE) && (ImGui::IsItemActive() || ImGui::IsItemDeactivated()) &&
        UiSdl_EnterPressed())
        uiFieldEnter = true;
    // Queued after a text change from the same frame. Actions are applied in queue order, so the
    // procedure hears of the lost focus when the control already has its final text.
    if (ImGui::IsItemDeactivated())
        UiSdl_Queue(UiSdl_Action(UI_ACT_KILLFOCUS, dlg, index));
}

// A read-only multi-line field: plain text in a scrolled frame, so that the program can
// scroll it by lines.
static void UiSdl_ReadOnlyText(UiControl &ctl, UiSdlControl &sc)
{
    ImGui::BeginChild("##text", ImVec2((float)ctl.w, (float)ctl.h), true,
                      ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::TextUnformatted(ctl.text.c_str(), ctl.text.c_str() + ctl.text.size());
    float line = ImGui::GetTextLineHeight();
    if (sc.scrollVersion != ctl.scrollVersion) {
        // Applied once the text has been laid out (the scroll limit is known next frame).
        ImGui::SetScrollY(line * (float)ctl.firstLine);
        if (ImGui::GetScrollMaxY() >= line * (float)ctl.firstLine || ctl.firstLine == 0)
            sc.scrollVersion = ctl.scrollVersion;
    } else if (line > 0) {
        ctl.firstLine = (int)(ImGui::GetScrollY() / line + 0.5f);
    }
    // EndChild is due whatever BeginChild returned, unlike the combo, list box and table calls,
    // which are ended only when their begin call succeeded.
    ImGui::EndChild();
}

static void UiSdl_Combo(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc)
{
    ImGui::SetNextItemWidth((float)ctl.w);
    // A selection of -1, or one past the end after items were removed, shows an empty box instead
    // of indexing outside the list.
    const char *preview = ctl.sel >= 0 && ctl.sel < (int)ctl.items.size()
                              ? ctl.items[(size_t)ctl.sel].text.c_str()
                              : "";
    bool open = ImGui::BeginCombo("##combo", preview);
    if (open) {
        for (size_t i = 0; i < ctl.items.size(); i++) {
            ImGui::PushID((int)i);
            if (ImGui::Selectable(ctl.items[i].text.c_str(), (int)i == ctl.sel)) {
                UiAction action = UiSdl_Action(UI_ACT_SELECT, dlg, index);
                action.pos = (int)i;
                action.code = PLAT_N_SELENDOK;
                UiSdl_Queue(action);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // The drop-down was open last frame and is not now, whether an item was chosen or it was
    // dismissed. A choice closes the popup for the following frame, so SELENDOK reaches the
    // procedure before CLOSEUP.
    if (sc.comboOpen && !open) {
        UiAction action = UiSdl_Action(UI_ACT_COMMAND, dlg, index);
        action.id = ctl.id;
        action.code = PLAT_N_CLOSEUP;
        UiSdl_Queue(action);
    }
    sc.comboOpen = open;
}

// The keys pressed since the last frame, as DIK codes.
static void UiSdl_PressedKeys(std::vector<int> *diks)
{
    // Held keys are reported again for each repeat, since the flag is masked off here. Keys
    // without a DIK code map to 0 and are skipped.
    for (int key : uiDrawHost->keys) {
        int dik = PlatKey_DikFromScancode(key & 0xFFFF);
        if (dik)
            diks->push_back(dik);
    }
}

static void UiSdl_ListBox(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc)
{
    // Compared before being stamped, so the list jumps to the selection only in the frame after a
    // change and does not fight the user's own scrolling afterwards.
    bool scrollToSel = sc.selVersion != ctl.selVersion;
    sc.selVersion = ctl.selVersion;
    if (ImGui::BeginListBox("##list", ImVec2((float)ctl.w, (float)ctl.h))) {
        for (size_t i = 0; i < ctl.items.size(); i++) {
            // The row number is part of the ImGui id, so rows with equal or empty text remain
            // separate items.
            ImGui::PushID((int)i);
            bool selected = (int)i == ctl.sel;
            if (ImGui::Selectable(ctl.items[i].text.c_str(), selected,
                                  ImGuiSelectableFlags_AllowDoubleClick)) {
                UiAction action = UiSdl_Action(UI_ACT_SELECT, dlg, index);
                action.pos = (int)i;
                action.code = ImGui::IsMouseDoubleClicked(0) ? PLAT_N_DBLCLK : PLAT_N_SELCHANGE;
                UiSdl_Queue(action);
            }
            if (selected && scrollToSel)
                ImGui::SetScrollHereY();
            ImGui::PopID();
        }
        // Only lists that asked for notification forward keys, and only with the focus inside the
        // list. This must run before EndListBox, while the list's child window is still the
        // current one.
        if ((ctl.style & PLAT_CS_NOTIFY) && ImGui::IsWindowFocused()) {
            std::vector<int> diks;
            UiSdl_PressedKeys(&diks);
            for (int dik : diks) {
                UiAction action = UiSdl_Action(UI_ACT_COMMAND, dlg, index);
                action.id = ctl.id;
                action.code = PLAT_N_KEY;
                action.pos = dik;
                UiSdl_Queue(action);
            }
        }
        ImGui::EndListBox();
    }
}

static void UiSdl_ListView(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc)
{
    // ImGui rejects a table with no columns, so an empty list view still gets one. With 70 columns
    // the first 64 are drawn.
    int columns = std::clamp((int)ctl.columns.size(), 1, 64); // ImGui's table limit
    bool scrollToSel = sc.selVersion != ctl.selVersion;
    sc.selVersion = ctl.selVersion;
    ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY |
                            ImGuiTableFlags_ScrollX | ImGuiTableFlags_RowBg |
                            ImGuiTableFlags_Resizable;
    if (!ImGui::BeginTable("##view", columns, flags, ImVec2((float)ctl.w, (float)ctl.h)))
        return;
    // Keeps the header row in view while the rows scroll; no column is frozen.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (int c = 0; c < columns; c++) {
        const UiColumn *col = c < (int)ctl.columns.size() ? &ctl.columns[(size_t)c] : nullptr;
        ImGui::TableSetupColumn(col ? col->name.c_str() : "", ImGuiTableColumnFlags_WidthFixed,
                                col && col->width > 0 ? (float)col->width : 60.0f);
    }
    ImGui::TableHeadersRow();
    for (size_t r = 0; r < ctl.rows.size(); r++) {
        const UiRow &row = ctl.rows[r];
        ImGui::TableNextRow();
        ImGui::PushID((int)r);
        for (int c = 0; c < columns; c++) {
            ImGui::TableSetColumnIndex(c);
            const char *cell = c < (int)row.cells.size() ? row.cells[(size_t)c].c_str() : "";
            // Column 0 holds the one clickable item of the row, stretched across all columns, so a
            // click anywhere in the row selects it. The other cells are plain text, and a row with
            // too few cells shows blanks.
            if (c > 0) {
                ImGui::TextUnformatted(cell);
                continue;
            }
            bool selected = (int)r == ctl.sel;
            if (ImGui::Selectable(cell, selected,
                                  ImGuiSelectableFlags_SpanAllColumns |
                                      ImGuiSelectableFlags_AllowDoubleClick)) {
                UiAction action = UiSdl_Action(UI_ACT_SELECT, dlg, index);
                action.pos = (int)r;
                action.code = ImGui::IsMouseDoubleClicked(0) ? PLAT_N_ITEMACTIVATE
                                                             : PLAT_N_SELCHANGE;
                UiSdl_Queue(action);
            }
            if (selected && scrollToSel)
                ImGui::SetScrollHereY();
        }
        ImGui::PopID();
    }
    // Enter activates the selected row, as in the system's list view.
    if (ctl.sel >= 0 && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) &&
        UiSdl_EnterPressed()) {
        UiAction action = UiSdl_Action(UI_ACT_SELECT, dlg, index);
        action.pos = ctl.sel;
        action.code = PLAT_N_ITEMACTIVATE;
        UiSdl_Queue(action);
        // Without this the key pass in UiSdl_DrawDialog would see the same Enter and also press
        // the default button.
        uiEnterTaken = true;
    }
    ImGui::EndTable();
}

// The meaning of pos depends on the code: thumb codes carry the position dragged to, while line,
// page, top and bottom codes carry the position before the step.
static void UiSdl_QueueScroll(PlatDlg *dlg, int index, int code, int pos)
{
    UiAction action = UiSdl_Action(UI_ACT_SCROLL, dlg, index);
    action.code = code;
    action.pos = pos;
    UiSdl_Queue(action);
}

static void UiSdl_TrackBar(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc)
{
    bool vertical = (ctl.style & PLAT_CS_VERT) != 0;
    // A vertical bar has its minimum at the top, ImGui's at the bottom.
    int value = vertical ? ctl.max - ctl.pos + ctl.min : ctl.pos;
    bool changed;
    if (vertical) {
        changed = ImGui::VSliderInt("##track", ImVec2((float)ctl.w, (float)ctl.h), &value,
                                    ctl.min, ctl.max, "");
    } else {
        ImGui::SetNextItemWidth((float)ctl.w);
        changed = ImGui::SliderInt("##track", &value, ctl.min, ctl.max, "");
    }
    // Undoes the mirroring above. With a range of 0 to 10, position 3 is shown as 7; dragging the
    // slider to 8 reports position 2.
    int pos = vertical ? ctl.max - value + ctl.min : value;
    if (changed)
        UiSdl_QueueScroll(dlg, index, PLAT_SB_THUMBTRACK, pos);
    // Sent on release even if the value did not change, so a drag always finishes with its final
    // position followed by ENDSCROLL.
    if (ImGui::IsItemDeactivated()) {
        UiSdl_QueueScroll(dlg, index, PLAT_SB_THUMBPOSITION, pos);
        UiSdl_QueueScroll(dlg, index, PLAT_SB_ENDSCROLL, pos);
    }
    (void)sc;
}

// The stand-alone scroll bar ImGui lacks: line buttons at both ends, a slider for the
// thumb, the wheel for lines (with Ctrl for pages) and Page Up/Down, Home and End while
// the pointer is over it.
static void UiSdl_ScrollBar(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc)
{
    bool vertical = (ctl.style & PLAT_CS_VERT) != 0;
    int top = ctl.max;
    // The last position at which a full page still fits: a range of 0 to 99 with a page of 10
    // stops at 90. A page larger than the range would give a value below the minimum, so the
    // minimum wins and the thumb cannot move.
    if (ctl.page > 1)
        top = std::max(ctl.min, ctl.max - ctl.page + 1);
    // Each widget moves ImGui's cursor, so the three parts are placed from this saved corner.
    ImVec2 start = ImGui::GetCursorPos();
    float thick = vertical ? (float)ctl.w : (float)ctl.h;
    float length = vertical ? (float)ctl.h : (float)ctl.w;
    // Keeps the slider usable on a very short bar: length 20 with thickness 16 would leave -12
    // pixels, and gets 8.
    float track = std::max(8.0f, length - 2 * thick);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    if (ImGui::ArrowButton("##less", vertical ? ImGuiDir_Up : ImGuiDir_Left))
        UiSdl_QueueScroll(dlg, index, PLAT_SB_LINEUP, ctl.pos);
    // IsItemHovered speaks of the last widget only, so it is asked after each of the three parts
    // and the answers are combined. It is false for disabled items, which keeps a disabled bar
    // from reacting to the wheel or keys.
    bool hovered = ImGui::IsItemHovered();
    // Mirrored as in the track bar, but around top rather than ctl.max: with 0 to 90, position 30
    // is drawn at 60.
    int value = vertical ? top - ctl.pos + ctl.min : ctl.pos;
    bool changed;
    if (vertical) {
        ImGui::SetCursorPos(ImVec2(start.x, start.y + thick));
        changed = ImGui::VSliderInt("##thumb", ImVec2(thick, track), &value, ctl.min, top, "");
    } else {
        ImGui::SetCursorPos(ImVec2(start.x + thick, start.y));
        ImGui::SetNextItemWidth(track);
        changed = ImGui::SliderInt("##thumb", &value, ctl.min, top, "");
    }
    hovered = hovered || ImGui::IsItemHovered();
    int pos = vertical ? top - value + ctl.min : value;
    if (changed)
        UiSdl_QueueScroll(dlg, index, PLAT_SB_THUMBTRACK, pos);
    if (ImGui::IsItemDeactivated()) {
        UiSdl_QueueScroll(dlg, index, PLAT_SB_THUMBPOSITION, pos);
        UiSdl_QueueScroll(dlg, index, PLAT_SB_ENDSCROLL, pos);
    }
    if (vertical)
        ImGui::SetCursorPos(ImVec2(start.x, start.y + thick + track));
    else
        ImGui::SetCursorPos(ImVec2(start.x + thick + track, start.y));
    if (ImGui::ArrowButton("##more", vertical ? ImGuiDir_Down : ImGuiDir_Right))
        UiSdl_QueueScroll(dlg, index, PLAT_SB_LINEDOWN, ctl.pos);
    hovered = hovered || ImGui::IsItemHovered();
    ImGui::PopStyleVar(2);
    if (hovered) {
        const ImGuiIO &io = ImGui::GetIO();
        float wheel = io.MouseWheel;
        // The sign is turned so that a positive sideways value becomes LINEDOWN. It replaces the
        // vertical wheel when both moved.
        if (!vertical && io.MouseWheelH != 0)
            wheel = -io.MouseWheelH;
        if (wheel != 0) {
            int code = wheel > 0 ? (io.KeyCtrl ? PLAT_SB_PAGEUP : PLAT_SB_LINEUP)
                                 : (io.KeyCtrl ? PLAT_SB_PAGEDOWN : PLAT_SB_LINEDOWN);
            // Fractions from smooth wheels count as at least one step: 0.25 gives 1 and 2.7 gives
            // 2. The queued steps all carry the same pos, because the model does not move until
            // the frame is over.
            int notches = std::max(1, (int)(wheel > 0 ? wheel : -wheel));
            for (int i = 0; i < notches; i++)
                UiSdl_QueueScroll(dlg, index, code, ctl.pos);
        }
        if (UiSdl_KeyPressed(uiDrawHost, SDL_SCANCODE_PAGEUP, true))
            UiSdl_QueueScroll(dlg, index, PLAT_SB_PAGEUP, ctl.pos);
        if (UiSdl_KeyPressed(uiDrawHost, SDL_SCANCODE_PAGEDOWN, true))
            UiSdl_QueueScroll(dlg, index, PLAT_SB_PAGEDOWN, ctl.pos);
        if (UiSdl_KeyPressed(uiDrawHost, SDL_SCANCODE_HOME, false))
            UiSdl_QueueScroll(dlg, index, PLAT_SB_TOP, ctl.pos);
        if (UiSdl_KeyPressed(uiDrawHost, SDL_SCANCODE_END, false))
            UiSdl_QueueScroll(dlg, index, PLAT_SB_BOTTOM, ctl.pos);
    }
    (void)sc;
}

static void UiSdl_Canvas(PlatDlg *dlg, int index, UiControl &ctl, UiSdlControl &sc,
                         UiHost *host, ImVec2 client)
{
    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    for (const UiPicture &p : ctl.pictures) {
        // Textures are kept by destination corner, so a new picture at the same place reuses the
        // texture if its size matches.
        UiCanvasTexture &t = sc.textures[{p.dstX, p.dstY}];
        if (t.texture && (t.w != p.w || t.h != p.h)) {
            SDL_DestroyTexture(t.texture);
            t.texture = nullptr;
        }
        if (!t.texture) {
            t.texture = SDL_CreateTexture(host->renderer, SDL_PIXELFORMAT_BGR24,
                                          SDL_TEXTUREACCESS_STREAMING, p.w, p.h);
            t.w = p.w;
            t.h = p.h;
            // Any version other than the picture's own forces the first upload below.
            t.version = p.version - 1;
        }
        // A failed creation leaves the texture null: the picture is left out of this frame and
        // creation is tried again in the next.
        if (!t.texture)
            continue;
        if (t.version != p.version) {
            // Rows are packed with three bytes per pixel and no padding, so a picture 100 wide has
            // a pitch of 300 and bgr must hold w * 3 * h bytes.
            SDL_UpdateTexture(t.texture, nullptr, p.bgr.data(), p.w * 3);
            t.version = p.version;
        }
        ImVec2 p0(origin.x + (float)p.dstX, origin.y + (float)p.dstY);
        // Scaling happens when drawing; the texture keeps the picture's own size.
        ImVec2 p1(p0.x + (float)(p.w * p.scale), p0.y + (float)(p.h * p.scale));
        draw->AddImage((ImTextureID)t.texture, p0, p1);
    }
    // The canvas takes the pointer (the window is not dragged from it); its mouse
    // messages carry dialog client coordinates.
    ImGui::InvisibleButton("##canvas", ImVec2((float)std::max(ctl.w, 1), (float)std::max(ctl.h, 1)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    if (!ImGui::IsItemHovered())
        return;
    UiSdlDialog *data = (UiSdlDialog *)dlg->host;
    const ImGuiIO &io = ImGui::GetIO();
    // Both positions are in screen coordinates, so a pointer at 250 over a dialog whose client
    // area starts at 200 reports 50.
    int x = (int)(io.MousePos.x - client.x), y = (int)(io.MousePos.y - client.y);
    unsigned buttons = (io.MouseDown[0] ? PLAT_MK_LBUTTON : 0) |
                       (io.MouseDown[1] ? PLAT_MK_RBUTTON : 0) |
                       (io.MouseDown[2] ? PLAT_MK_MBUTTON : 0) |
                       (io.KeyShift ? PLAT_MK_SHIFT : 0) | (io.KeyCtrl ? PLAT_MK_CONTROL : 0);
    // The last position is kept per dialog, so a resting pointer sends nothing. A change of
    // buttons or modifier keys alone does not send a move either.
    if (x != data->mouseX || y != data->mouseY) {
        UiAction action = UiSdl_Action(UI_ACT_MOUSE, dlg, -1);
        action.code2 = PLAT_DLG_MOUSE;
        action.code = (int)buttons;
        action.x = x;
        action.y = y;
        UiSdl_Queue(action);
        data->mouseX = x;
        data->mouseY = y;
    }
    // ImGui reports the second press of a double click as a click too, so a double click arrives
    // as two events, with code 0 and then 1.
    if (ImGui::IsMouseClicked(1)) {
        UiAction action = UiSdl_Action(UI_ACT_MOUSE, dlg, -1);
        action.code2 = PLAT_DLG_RBUTTON;
        action.code = ImGui::IsMouseDoubleClicked(1) ? 1 : 0;
        action.x = x;
        action.y = y;
        UiSdl_Queue(action);
    }
    (void)index;
}

// Painted straight into the draw list, so the box is no ImGui item and takes no clicks from the
// controls inside it. The top edge sits half a text line down; a background patch then clears the
// border behind the caption, so frame, patch and text must be drawn in this order.
static void UiSdl_GroupBox(const UiControl &ctl)
{
    ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    float half = ImGui::GetTextLineHeight() / 2;
    draw->AddRect(ImVec2(p0.x, p0.y + half), ImVec2(p0.x + (float)ctl.w, p0.y + (float)ctl.h),
                  ImGui::GetColorU32(ImGuiCol_Border));
    char caption[512];
    PlatMenu_DisplayText(ctl.text.c_str(), caption, sizeof caption, nullptr, 0);
    if (caption[0]) {
        ImVec2 size = ImGui::CalcTextSize(caption);
        ImVec2 at(p0.x + 8, p0.y);
        draw->AddRectFilled(ImVec2(at.x - 2, at.y), ImVec2(at.x + size.x + 2, at.y + size.y),
                            ImGui::GetColorU32(ImGuiCol_WindowBg));
        draw->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), caption);
    }
}

// Must be called between Begin and End of the dialog's ImGui window, with host's context current.
// The host's key list is read here but not cleared; the caller does that once everything on that
// host is drawn.
void UiSdl_DrawDialog(PlatDlg *dlg, UiHost *host)
{
    UiSdlDialog *data = (UiSdlDialog *)dlg->host;
    // Drawing state is matched to controls by index, so both lists need the same length before the
    // loop.
    if (data->controls.size() != dlg->controls.size())
        data->controls.resize(dlg->controls.size());
    ImVec2 base = ImGui::GetCursorPos();
    ImVec2 client = ImGui::GetCursorScreenPos();
    bool takesInput = Ui_DialogAcceptsInput(dlg);
    // Stamped at once, so a focus request from the program acts for one frame and the user can
    // move the focus away afterwards.
    bool focusChanged = data->focusVersion != dlg->focusVersion;
    data->focusVersion = dlg->focusVersion;
    bool hasButtons = false;
    uiDrawHost = host;
    uiEnterTaken = false;
    uiFieldEnter = false;
    ImGui::BeginDisabled(!takesInput);
    for (size_t i = 0; i < dlg->controls.size(); i++) {
        UiControl &ctl = dlg->controls[i];
        UiSdlControl &sc = data->controls[i];
        int index = (int)i;
        // Lets every control use the same inner labels, such as "##edit", without their ids
        // colliding.
        ImGui::PushID(index);
        ImGui::SetCursorPos(ImVec2(base.x + (float)ctl.x, base.y + (float)ctl.y));
        ImGui::BeginDisabled(!ctl.enabled);
        // Captions of buttons and boxes mark their access key with "&" ("&&" is an
        // ampersand): drawn without the marks, as the menus are.
        char caption[512], label[600];
        PlatMenu_DisplayText(ctl.text.c_str(), caption, sizeof caption, nullptr, 0);
        // ImGui takes the id from "###" onwards, so a button keeps its identity when its caption
        // changes, even while it is held down.
        std::snprintf(label, sizeof label, "%s###c", caption);
        switch (ctl.kind) {
        case PLAT_CTL_BUTTON:
            // Buttons with id 1 or 2 decide how the key pass below treats Enter, Escape and all
            // other keys.
            hasButtons = hasButtons || ctl.id == 1 || ctl.id == 2;
            if (focusChanged && dlg->focusId == ctl.id)
                ImGui::SetKeyboardFocusHere();
            if (ImGui::Button(label, ImVec2((float)ctl.w, (float)ctl.h)))
                UiSdl_Queue(UiSdl_Action(UI_ACT_CLICK, dlg, index));
            break;
        case PLAT_CTL_CHECK: {
            // ImGui toggles this copy; the box shows its new state once the click has been applied
            // to the model.
            bool checked = ctl.checked;
            if (ImGui::Checkbox(label, &checked))
                UiSdl_Queue(UiSdl_Action(UI_ACT_CLICK, dlg, index));
            break;
        }
        case PLAT_CTL_RADIO:
            if (ImGui::RadioButton(label, ctl.checked) && !ctl.checked)
                UiSdl_Queue(UiSdl_Action(UI_ACT_CLICK, dlg, index));
            break;
        case PLAT_CTL_EDIT:
            if ((ctl.style & PLAT_CS_MULTILINE) && (ctl.style & PLAT_CS_READONLY))
                UiSdl_ReadOnlyText(ctl, sc);
            else
                UiSdl_Edit(dlg, index, ctl, sc, focusChanged && dlg->focusId == ctl.id);
            break;
        case PLAT_CTL_STATIC: {
            // The wrap position is relative to the window, not the control: base 8, x 10 and width
            // 100 wrap at 118.
            ImGui::PushTextWrapPos(base.x + (float)(ctl.x + std::max(ctl.w, 1)));
            if (ctl.color >= 0)
                ImGui::PushStyleColor(ImGuiCol_Text, UiSdl_Rgb(ctl.color));
            ImGui::TextUnformatted(ctl.text.c_str());
            if (ctl.color >= 0)
                ImGui::PopStyleColor();
            ImGui::PopTextWrapPos();
            break;
        }
        case PLAT_CTL_GROUP: UiSdl_GroupBox(ctl); break;
        case PLAT_CTL_COMBO: UiSdl_Combo(dlg, index, ctl, sc); break;
        case PLAT_CTL_LISTBOX: UiSdl_ListBox(dlg, index, ctl, sc); break;
        case PLAT_CTL_LISTVIEW: UiSdl_ListView(dlg, index, ctl, sc); break;
        case PLAT_CTL_TRACKBAR: UiSdl_TrackBar(dlg, index, ctl, sc); break;
        case PLAT_CTL_SCROLLBAR: UiSdl_ScrollBar(dlg, index, ctl, sc); break;
        case PLAT_CTL_CANVAS: UiSdl_Canvas(dlg, index, ctl, sc, host, client); break;
        default: break;
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::EndDisabled();

    // The dialog's keys while it has the focus and no field takes them: Enter presses
    // the default button, Escape is Cancel (id 2), as the system's dialogs do; a dialog
    // without those buttons gets every key as a KEY event.
    if (!takesInput || !ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows))
        return;
    int defaultButton = -1;
    for (size_t i = 0; i < dlg->controls.size(); i++)
        if (dlg->controls[i].kind == PLAT_CTL_BUTTON && (dlg->controls[i].style & PLAT_CS_DEFAULT))
            defaultButton = (int)i;
    const ImGuiIO &io = ImGui::GetIO();
    if (uiFieldEnter && hasButtons) {
        if (defaultButton >= 0) {
            UiSdl_Queue(UiSdl_Action(UI_ACT_CLICK, dlg, defaultButton));
        } else {
            UiAction action = UiSdl_Action(UI_ACT_COMMAND, dlg, -1);
            action.id = 1;
            UiSdl_Queue(action);
        }
        // Leaving here keeps the key loop below from handling the same Enter a second time.
        return;
    }
    // Escape is Cancel even from a field that is being typed into, as in the system's
    // dialogs; the arrow keys move a list that takes them wherever the focus is.
    if (hasButtons) {
        for (int key : host->keys) {
            // Limited to the time a field takes text; otherwise the last loop handles Escape, so
            // it is never queued twice.
            if ((key & 0xFFFF) == SDL_SCANCODE_ESCAPE && !(key & UI_KEY_REPEAT) &&
                io.WantTextInput) {
                UiAction action = UiSdl_Action(UI_ACT_COMMAND, dlg, -1);
                action.id = 2;
                UiSdl_Queue(action);
                return;
            }
        }
    }
    for (size_t i = 0; i < dlg->controls.size(); i++) {
        const UiControl &ctl = dlg->controls[i];
        if (ctl.kind != PLAT_CTL_LISTBOX || !(ctl.style & PLAT_CS_ARROWKEYS) || !ctl.enabled ||
            ctl.items.empty())
            continue;
        int count = (int)ctl.items.size(), sel = ctl.sel;
        for (int key : host->keys) {
            int sc = key & 0xFFFF;
            int step = sc == SDL_SCANCODE_UP ? -1 : sc == SDL_SCANCODE_DOWN ? 1
                     : sc == SDL_SCANCODE_PAGEUP ? -10 : sc == SDL_SCANCODE_PAGEDOWN ? 10 : 0;
            // With nothing selected, Down picks item 0, Page Down item 9 and Up item 0. Otherwise
            // the step is added and held within the list: 5 plus 10 in a list of 12 gives 11.
            // Several keys in one frame add up to a single SELECT.
            if (step)
                sel = std::clamp(sel < 0 ? (step > 0 ? step - 1 : 0) : sel + step, 0, count - 1);
        }
        if (sel != ctl.sel) {
            UiAction action = UiSdl_Action(UI_ACT_SELECT, dlg, (int)i);
            action.pos = sel;
            action.code = PLAT_N_SELCHANGE;
            UiSdl_Queue(action);
            // The action is applied after this frame, so the mismatch forces the list to scroll
            // when the new selection is first drawn.
            data->controls[i].selVersion = ~0u;   // scrolled into view next frame
        }
    }
    if (io.WantTextInput)
        return;
    for (int key : host->keys) {
        int sc = key & 0xFFFF;
        bool repeat = (key & UI_KEY_REPEAT) != 0;
        bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
        if (enter && uiEnterTaken)
            continue;
        if (hasButtons && !repeat && enter) {
            if (defaultButton >= 0) {
                UiSdl_Queue(UiSdl_Action(UI_ACT_CLICK, dlg, defaultButton));
            } else {
                UiAction action = UiSdl_Action(UI_ACT_COMMAND, dlg, -1);
                action.id = 1;
                UiSdl_Queue(action);
            }
            continue;
        }
        if (hasButtons && !repeat && sc == SDL_SCANCODE_ESCAPE) {
            UiAction action = UiSdl_Action(UI_ACT_COMMAND, dlg, -1);
            action.id = 2;
            UiSdl_Queue(action);
            continue;
        }
        // Dialogs with an id 1 or 2 button drop all remaining keys here, including repeats of
        // Enter and Escape.
        if (hasButtons)
            continue;
        int dik = PlatKey_DikFromScancode(sc);
        if (!dik)
            continue;
        UiAction action = UiSdl_Action(UI_ACT_KEY, dlg, -1);
        action.code = dik;
        // Tells the procedure a held key from a fresh press: 1 for a repeat, 0 otherwise.
        action.pos = repeat ? 1 : 0;
        UiSdl_Queue(action);
    }
}

// Call this while the renderer still exists, since destroying an SDL renderer also frees its
// textures and would leave these pointers dangling. The maps are emptied, so a second call does
// nothing.
void UiSdl_FreeDialogTextures(PlatDlg *dlg)
{
    UiSdlDialog *data = (UiSdlDialog *)dlg->host;
    if (!data)
        return;
    for (UiSdlControl &sc : data->controls) {
        for (auto &entry : sc.textures)
            if (entry.second.texture)
                SDL_DestroyTexture(entry.second.texture);
        sc.textures.clear();
    }
}
