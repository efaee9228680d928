#pragma once
// A line edit that reports the Return key instead of taking it, and that a click enables again
// when it has been disabled.
#include <QLineEdit>

namespace tavelin::app {

class SEditEx : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kEventKeyEnter = 10000500;
    static constexpr const char* kEventKeyEnterName = "on_key_enter";

    explicit SEditEx(QWidget* parent = nullptr);

signals:
    // "on_key_enter": Return was pressed in the edit; the edit itself is left unchanged.
    void keyEnter(tavelin::app::SEditEx* sender);

protected:
    bool event(QEvent* event) override;
};

}  // namespace tavelin::app
