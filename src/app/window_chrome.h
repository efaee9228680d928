#pragma once
// The main window draws its own title bar: a frameless top-level window that the user moves by
// dragging any widget whose "role" property is "titlebar".
class QWidget;

namespace tavelin::app {

void MakeFramelessWindow(QWidget* window);

}  // namespace tavelin::app
