// The rows of a bar: one function per kind of value, each drawing its widget with Dear ImGui and
// saying whether the user changed the shown value.
#include "kit/params/GuiRows.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <glm/gtc/quaternion.hpp>

namespace kit::params::detail {
namespace {

// --- widgets ----------------------------------------------------------------------------------

ImU32 withAlpha(ImU32 c, float a) {
    // Replaces the alpha byte of a packed colour with `a` (expected 0..1), keeping red, green and
    // blue; for example a = 0.55 gives alpha 140.
    return (c & ~IM_COL32_A_MASK) | (ImU32(a * 255.0f) << IM_COL32_A_SHIFT);
}

// A square in which the direction or the rotation is drawn; dragging it rotates the value like a
// trackball (sideways about the vertical axis, up and down about the horizontal one).
bool rotationWidget(const char* id, float size, glm::quat* rotation, const glm::vec3* arrow, bool readOnly) {
    // Taken before the invisible button, which moves the cursor past the square.
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, ImVec2(size, size));
    bool changed = false;
    if (!readOnly && ImGui::IsItemActive() && !ImGui::IsItemActivated()) { // the press itself turns nothing
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len > 0.0f) {
            // One pixel of drag turns by 0.02 radians about an axis perpendicular to the drag:
            // dragging 10 pixels right gives d = (10, 0), axis (0, 1, 0) and 0.2 radians about the
            // vertical axis. Multiplying on the left turns in screen axes, not the value's own
            // axes.
            const glm::quat r = glm::angleAxis(len * 0.02f, glm::vec3(d.y, d.x, 0.0f) / len);
            *rotation = glm::normalize(r * *rotation);
            changed = true;
        }
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c(p0.x + size * 0.5f, p0.y + size * 0.5f);
    const float radius = size * 0.5f - 1.0f;
    dl->AddCircleFilled(c, radius, IM_COL32(20, 20, 20, 160), 20);
    dl->AddCircle(c, radius, IM_COL32(200, 200, 200, 200), 20);
    auto toScreen = [&](const glm::vec3& v) {
        // Screen y grows downward, so y is negated; the 0.9 keeps unit tips inside the circle's
        // outline.
        return ImVec2(c.x + v.x * radius * 0.9f, c.y - v.y * radius * 0.9f);
    };
    // Depth shown as opacity: z = 1 is fully opaque, z = 0 gives 0.55 and z = -1 gives 0.1.
    auto depthAlpha = [](float z) { return 0.55f + 0.45f * std::clamp(z, -1.0f, 1.0f); };
    if (arrow) {
        // A zero vector draws only a dot at the centre instead of dividing by zero.
        const glm::vec3 dir = glm::length(*arrow) > 0.0f ? glm::normalize(*arrow) : glm::vec3(0.0f);
        const ImVec2 tip = toScreen(dir);
        const ImU32 col = withAlpha(IM_COL32(255, 220, 60, 255), depthAlpha(dir.z));
        dl->AddLine(c, tip, col, 2.0f);
        dl->AddCircleFilled(tip, 2.5f, col, 8);
    } else {
        // The rotation a quaternion of any length stands for: its axes stay inside the circle.
        const float length = glm::length(*rotation);
        // A zero quaternion is left as it is and draws every axis at the centre.
        const glm::quat shown = length > 0.0f ? *rotation / length : *rotation;
        const ImU32 cols[3] = {IM_COL32(255, 70, 70, 255), IM_COL32(80, 230, 80, 255),
                               IM_COL32(90, 130, 255, 255)};
        for (int a = 0; a < 3; ++a) {
            glm::vec3 axis(0.0f);
            axis[a] = 1.0f;
            // Each unit axis is turned by the rotation; red, green and blue stand for x, y and z.
            const glm::vec3 v = shown * axis;
            dl->AddLine(c, toScreen(v), withAlpha(cols[a], depthAlpha(v.z)), 2.0f);
        }
    }
    return changed;
}

bool dragFloats(const char* id, float* f, int n, float width, float speed, bool readOnly) {
    ImGui::SetNextItemWidth(width);
    if (readOnly)
        ImGui::BeginDisabled();
    // No bounds are given, so dragging never clamps; every component shows two decimals.
    const bool changed = ImGui::DragScalarN(id, ImGuiDataType_Float, f, n, speed, nullptr, nullptr, "%.2f");
    if (readOnly)
        ImGui::EndDisabled();
    // Read-only rows are drawn disabled and never report a change.
    return changed && !readOnly;
}

// --- rows -----------------------------------------------------------------------------------

std::string keyHint(const Control& c) {
    // Numeric and enum rows call the increment key "key up"; other kinds, such as a bool's toggle,
    // say "key". An int with keys n and N reads "key up: n, key down: N".
    std::string s;
    if (!c.keyIncrText.empty())
        s += (c.type == ParamType::Int || c.type == ParamType::Float || c.type == ParamType::Enum ? "key up: "
                                                                                                  : "key: ") +
             c.keyIncrText;
    if (!c.keyDecrText.empty())
        s += (s.empty() ? "" : ", ") + std::string("key down: ") + c.keyDecrText;
    return s;
}

// Where a row's parts go, in window coordinates: the label from `left`, the value from `valueX`.
struct RowLayout {
    float frameH, left, right, valueX, valueW, speed;
};

RowLayout rowLayout(const InterfaceGl& bar, const Control& c) {
    RowLayout r;
    r.frameH = ImGui::GetFrameHeight();
    r.right = ImGui::GetWindowContentRegionMax().x;
    r.left = ImGui::GetCursorPosX();
    // The value column takes getValuesWidth from the right edge but starts at least 40 pixels
    // after the label. With right 200, left 6 and width 120, values start at 80 and are 120 wide;
    // with width 300 they start at 46 and are 154 wide.
    r.valueX = std::max(r.left + 40.0f, r.right - float(bar.getValuesWidth()));
    r.valueW = std::max(20.0f, r.right - r.valueX);
    // Drag speed is the step's magnitude when one is set, else 0.25 for ints and 0.01 for the
    // rest.
    r.speed = c.step ? float(std::fabs(*c.step)) : (c.type == ParamType::Int ? 0.25f : 0.01f);
    return r;
}

// A button fills the row; its visible part is where a press counts.
void drawButtonRow(InterfaceGl& bar, const Control& c, const RowLayout& r) {
    // A width of right minus left fills the row; a height of 0 uses the frame height.
    ImGui::Button(c.label.c_str(), ImVec2(r.right - r.left, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImVec2 ca = dl->GetClipRectMin(), cb = dl->GetClipRectMax();
    // The button's rectangle is cut to the clip rectangle, and only a visible part is recorded, so
    // a button scrolled out of view cannot take a press in the event dispatch.
    const ImVec2 min(std::max(a.x, ca.x), std::max(a.y, ca.y)), max(std::min(b.x, cb.x), std::min(b.y, cb.y));
    if (min.x < max.x && min.y < max.y)
        recordButton(bar, c.order, min, max);
    // Unlike labels, buttons show the hint only when an increment key exists.
    if (ImGui::IsItemHovered() && !c.keyIncrText.empty())
        ImGui::SetTooltip("%s", keyHint(c).c_str());
}

// The label clipped to its column, then the value area (kept when wholly visible) started.
void drawLabel(InterfaceGl& bar, const Control& c, const RowLayout& r) {
    ImGui::AlignTextToFramePadding();
    const ImVec2 labelPos = ImGui::GetCursorScreenPos();
    const float labelW = r.valueX - r.left - 2.0f;
    // The label is clipped to its column, 2 pixels short of the values, so long labels never run
    // under the value.
    ImGui::PushClipRect(labelPos, ImVec2(labelPos.x + labelW, labelPos.y + r.frameH), true);
    ImGui::TextUnformatted(c.label.c_str());
    ImGui::PopClipRect();
    if (ImGui::IsItemHovered() && !keyHint(c).empty())
        ImGui::SetTooltip("%s", keyHint(c).c_str());
    ImGui::SameLine(r.valueX);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + r.valueW, a.y + r.frameH);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 ca = dl->GetClipRectMin(), cb = dl->GetClipRectMax();
    // The value area is recorded only when it is vertically inside the clip rectangle and starts
    // left of its right edge; drawnRect reports only such rows.
    if (a.y >= ca.y && b.y <= cb.y && a.x < cb.x)
        recordValueArea(bar, c.order, a, b);
}

// A read-only number's text, formatted again only when the number changed.
const char* drawnNumberText(const InterfaceGl& bar, const Control& c) {
    uint32_t bits = 0;
    // The float's bit pattern, not its value, is compared, so the cache also works for NaN and
    // tells -0 from 0.
    std::memcpy(&bits, &c.shown.f[0], sizeof bits);
    const std::array<uint32_t, 2> of{bits, uint32_t(c.shown.i)};
    // The text is formatted again whenever the first float or the int changes, whichever the type
    // uses.
    if (c.drawnTextOf != of) {
        c.drawnText = bar.valueText(c);
        c.drawnTextOf = of;
    }
    return c.drawnText.c_str();
}

// Each value row draws its widget and says whether the user changed the shown value.
bool boolRow(const InterfaceGl&, Control& c, const RowLayout&) {
    if (c.readOnly)
        ImGui::BeginDisabled();
    // A disabled checkbox cannot be toggled; the extra test keeps read-only rows from reporting a
    // change.
    const bool changed = ImGui::Checkbox("##v", &c.shown.b) && !c.readOnly;
    if (c.readOnly)
        ImGui::EndDisabled();
    return changed;
}

bool intRow(const InterfaceGl& bar, Control& c, const RowLayout& r) {
    if (c.readOnly) {
        ImGui::TextUnformatted(drawnNumberText(bar, c));
        return false;
    }
    // Double bounds are clamped to the int range before the cast, so a min of -1e12 becomes
    // INT_MIN instead of overflowing; a missing bound means the full range.
    const int lo = c.min ? int(std::max(*c.min, double(INT_MIN))) : INT_MIN;
    const int hi = c.max ? int(std::min(*c.max, double(INT_MAX))) : INT_MAX;
    ImGui::SetNextItemWidth(r.valueW);
    // Ints drag at a quarter of the row speed but at least 0.05 per pixel. AlwaysClamp also clamps
    // values typed in with Ctrl+click.
    return ImGui::DragInt("##v", &c.shown.i, std::max(0.05f, r.speed * 0.25f), lo, hi, "%d",
                          ImGuiSliderFlags_AlwaysClamp);
}

bool floatRow(const InterfaceGl& bar, Control& c, const RowLayout& r) {
    if (c.readOnly) {
        ImGui::TextUnformatted(drawnNumberText(bar, c));
        return false;
    }
    const float lo = c.min ? float(*c.min) : -FLT_MAX;
    const float hi = c.max ? float(*c.max) : FLT_MAX;
    ImGui::SetNextItemWidth(r.valueW);
    // Float rows use the row speed unscaled and show values in %g form.
    return ImGui::DragFloat("##v", &c.shown.f[0], r.speed, lo, hi, "%g", ImGuiSliderFlags_AlwaysClamp);
}

bool enumRow(const InterfaceGl& bar, Control& c, const RowLayout& r) {
    // The combo's preview is the bar's own text for the value, not looked up in enumNames here.
    const std::string current = bar.valueText(c);
    if (c.readOnly) {
        ImGui::TextUnformatted(current.c_str());
        return false;
    }
    ImGui::SetNextItemWidth(r.valueW);
    bool changed = false;
    if (ImGui::BeginCombo("##v", current.c_str())) {
        for (size_t i = 0; i < c.enumNames.size(); ++i)
            if (ImGui::Selectable(c.enumNames[i].c_str(), int(i) == c.shown.i)) {
                c.shown.i = int(i);
                changed = true;
            }
        ImGui::EndCombo();
    }
    return changed;
}

bool stringRow(const InterfaceGl&, Control& c, const RowLayout& r) {
    if (c.readOnly) {
        ImGui::TextUnformatted(c.shown.s.c_str());
        return false;
    }
    ImGui::SetNextItemWidth(r.valueW);
    // The std::string overload from imgui_stdlib edits the shown text in place and reports each
    // edit.
    return ImGui::InputText("##v", &c.shown.s);
}

bool vec3Row(const InterfaceGl&, Control& c, const RowLayout& r) {
    auto& s = c.shown;
    bool changed = false;
    // The widget starts from no rotation and returns only this frame's drag, which is then applied
    // to the vector; the arrow drawn is the vector itself.
    glm::quat rot(1, 0, 0, 0);
    const glm::vec3 v(s.f[0], s.f[1], s.f[2]);
    if (rotationWidget("##rot", r.frameH, &rot, &v, c.readOnly)) {
        const glm::vec3 w = rot * v; // keeps the length
        s.f[0] = w.x, s.f[1] = w.y, s.f[2] = w.z;
        changed = true;
    }
    ImGui::SameLine(0.0f, 3.0f);
    // The number fields take the row's width minus the square and the 3-pixel gap.
    changed |= dragFloats("##v", s.f, 3, r.valueW - r.frameH - 3.0f, r.speed, c.readOnly);
    return changed;
}

bool quatRow(const InterfaceGl&, Control& c, const RowLayout& r) {
    auto& s = c.shown;
    bool changed = false;
    // glm::quat takes w first, while the shown values store x, y, z, then w.
    glm::quat q(s.f[3], s.f[0], s.f[1], s.f[2]);
    if (rotationWidget("##rot", r.frameH, &q, nullptr, c.readOnly)) {
        // After a drag the stored quaternion is unit length, since the widget normalises it.
        s.f[0] = q.x, s.f[1] = q.y, s.f[2] = q.z, s.f[3] = q.w;
        changed = true;
    }
    ImGui::SameLine(0.0f, 3.0f);
    changed |= dragFloats("##v", s.f, 4, r.valueW - r.frameH - 3.0f, r.speed, c.readOnly);
    return changed;
}

bool colorRow(const InterfaceGl&, Control& c, const RowLayout& r) {
    auto& s = c.shown;
    bool changed = false;
    const ImVec4 col(s.f[0], s.f[1], s.f[2], 1.0f);
    // A click opens the picker only on writable rows; the popup's id is unique per row through
    // drawRow's PushID.
    if (ImGui::ColorButton("##swatch", col, ImGuiColorEditFlags_NoAlpha, ImVec2(r.frameH, r.frameH)) &&
        !c.readOnly)
        ImGui::OpenPopup("picker");
    if (ImGui::BeginPopup("picker")) {
        // The HDR flag lets the picker hold components above 1.
        changed |= ImGui::ColorPicker3("##picker", s.f,
                                       ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR |
                                           ImGuiColorEditFlags_NoSidePreview);
        ImGui::EndPopup();
    }
    ImGui::SameLine(0.0f, 3.0f);
    // Colours drag at a fixed 0.005 per pixel whatever step the row sets.
    changed |= dragFloats("##v", s.f, 3, r.valueW - r.frameH - 3.0f, 0.005f, c.readOnly);
    return changed;
}

using ValueRow = bool (*)(const InterfaceGl&, Control&, const RowLayout&);

ValueRow valueRow(ParamType type) {
    switch (type) {
    case ParamType::Bool:
        return boolRow;
    case ParamType::Int:
        return intRow;
    case ParamType::Float:
        return floatRow;
    case ParamType::Enum:
        return enumRow;
    case ParamType::String:
        return stringRow;
    case ParamType::Vec3:
        return vec3Row;
    case ParamType::Quat:
        return quatRow;
    case ParamType::Color:
        return colorRow;
    case ParamType::Button:
    case ParamType::Separator:
        break;
    }
    // Buttons and separators have no value widget; drawRow handles them before asking.
    return nullptr;
}

} // namespace

void drawRow(InterfaceGl& bar, Control& c) {
    // Pushing the row's order makes each row's "##v" ids distinct; order is cast to int for ImGui.
    ImGui::PushID(static_cast<int>(c.order));
    const RowLayout r = rowLayout(bar, c);
    if (c.type == ParamType::Separator) {
        ImGui::Separator();
    } else if (c.type == ParamType::Button) {
        drawButtonRow(bar, c, r);
    } else {
        drawLabel(bar, c, r);
        // The bar writes the shown value back only on frames where the widget reported a change.
        if (const ValueRow row = valueRow(c.type); row && row(bar, c, r))
            bar.writeShown(c);
    }
    ImGui::PopID();
}

} // namespace kit::params::detail
