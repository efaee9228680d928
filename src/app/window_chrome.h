#pragma once
// The main window draws its own title bar: a frameless top-level window that the user moves by
// dragging any widget whose "role" property is "titlebar".
class QRect;
class QWidget;

namespace tavelin::app {

void MakeFramelessWindow(QWidget* window);

// Puts the window's child whose "role" is "content" into a scroll area in its place, so that a
// window made smaller than its content (a small screen at a large scale) still shows all of it.
void MakeContentScrollable(QWidget* window);

// Gives the window its natural size, at most the size of `area` (the screen's available area),
// fixed from then on so that changing texts never resize it, and puts it inside `area`, centred
// where it fits: its title bar is always on the screen. The size is measured once more when the
// window is first shown, when the last of its style has been applied.
void PlaceInsideArea(QWidget* window, const QRect& area);

}  // namespace tavelin::app
