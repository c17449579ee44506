// The help viewer: a window over the program's own help file PELLORY.HLP,
// opened at a topic by its jump name or by a window's help context.
#pragma once
#include "Services.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QTextBrowser;
class QWidget;

namespace Platform {

class THelpWindow : public IHelp {
public:
    THelpWindow();
    ~THelpWindow() override;
    void ShowTopic(const std::string& jumpName) override;
    void ShowContext(int context) override;
    // The window, once a topic has been shown (for tests and screenshots).
    QWidget* Window();
    std::string CurrentTopic() const { return current; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl;
    std::string current;
};

} // namespace Platform
