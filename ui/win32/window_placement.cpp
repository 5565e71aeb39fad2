/*
 * Computes window positions as plain rectangles and applies them with a move that leaves size,
 * stacking order and activation alone. Both centring calls take the window's current size, centre
 * it on a rectangle and push the result back inside a monitor's work area.
 */
#include "ui/win32/window_placement.h"

#include <algorithm>

namespace {

int Width(const RECT& rect) {
    return rect.right - rect.left;
}

int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

SIZE SizeOf(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {Width(frame), Height(frame)};
}

void MoveTo(HWND window, const RECT& place) {
    SetWindowPos(window, nullptr, place.left, place.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

RECT WorkAreaOf(HWND window) {
    const HMONITOR monitor = window != nullptr
                                 ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                                 : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize holds the structure's size.
    info.cbSize = sizeof(info);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        return info.rcWork;
    }
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

RECT KeptWithin(const RECT& window, const RECT& area) {
    // The far edge is applied first and the near edge last, so the near edge wins when both cannot
    // hold. In an area from 0 to 1920, a 400 wide window at 1700 moves to 1520; a 2000 wide one
    // gets -80, then 0.
    const int left = std::max(std::min(window.left, area.right - Width(window)), area.left);
    const int top = std::max(std::min(window.top, area.bottom - Height(window)), area.top);
    return {left, top, left + Width(window), top + Height(window)};
}

RECT CentredWithin(SIZE size, const RECT& over, const RECT& area) {
    const int left = over.left + (Width(over) - size.cx) / 2;
    const int top = over.top + (Height(over) - size.cy) / 2;
    return KeptWithin({left, top, left + size.cx, top + size.cy}, area);
}

void CentreOnWorkArea(HWND window) {
    const RECT area = WorkAreaOf(window);
    MoveTo(window, CentredWithin(SizeOf(window), area, area));
}

void CentreOverOwner(HWND box, HWND owner) {
    if (owner == nullptr) {
        CentreOnWorkArea(box);
        return;
    }
    RECT ownerFrame{};
    GetWindowRect(owner, &ownerFrame);
    MoveTo(box, CentredWithin(SizeOf(box), ownerFrame, WorkAreaOf(owner)));
}
