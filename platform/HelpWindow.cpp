/*
 * Remembers the jump name of the latest topic asked for, which CurrentTopic hands back.
 */
#include "HelpWindow.h"

namespace Platform {

struct THelpWindow::TImpl {};

THelpWindow::THelpWindow() : impl(std::make_unique<TImpl>()) {}
// TImpl must be complete here for unique_ptr to delete it.
THelpWindow::~THelpWindow() = default;
void THelpWindow::ShowTopic(const std::string& jumpName) { current = jumpName; }
void THelpWindow::ShowContext(int context) {}
QWidget* THelpWindow::Window() { return nullptr; }

} // namespace Platform
