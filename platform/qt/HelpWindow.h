// The help viewer: a window over the program's own help file PELLORY.HLP,
// opened at a topic by its jump name or by a window's help context.
#pragma once
#include "platform/Services.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QTextBrowser;
class QWidget;

namespace Platform {

// The help file format (PELLORY.HLP)
// ----------------------------------
// A plain text file in UTF-8 (a leading byte order mark is skipped), with lines
// ended by LF or CR LF. It is a run of topics; each topic starts with an
// "@topic" line and runs to the next one. Lines before the first topic may
// only be comments or blank.
//
//   # ...                 a comment line (a "#" in the first column), ignored
//   @topic <jump name>    starts a topic; the jump name is what the program asks
//                         for ("Main Menu", "Check Size", ...). Exact matches win;
//                         otherwise the name is matched without regard to case.
//   @title <heading>      the heading shown above the topic and in the topic
//                         list (without it the jump name is the heading)
//   @context <n> [<n>...] help context numbers that open this topic
//   @contents             this topic is the contents, opened for an unknown topic
//                         or context (without it, the first topic is)
//
// Every other line of a topic is its body, in a light markup:
//
//   blank line            ends a paragraph or a list
//   == <text>             a subheading
//   - <text>              an item of a bulleted list
//   1. <text>             an item of a numbered list (any number, then ". ")
//     <text>              a line that starts with two blanks continues the
//                         list item above it; other lines continue the paragraph
//   *text*                bold (used for the captions of controls)
//   [[<jump name>]]       a link to a topic, shown as that topic's heading
//   [[<jump name>|<text>]] a link to a topic, shown as <text>
//   \<line>               a body line taken as it is (e.g. one that starts with "#")
//
// The text is not HTML: "<", ">" and "&" are shown as they are.

class THelpWindow : public IHelp {
public:
    THelpWindow();
    ~THelpWindow() override;
    void ShowTopic(const std::string& jumpName) override;
    void ShowContext(int context) override;
    // The window, once a topic has been shown (for tests and screenshots).
    QWidget* Window();
    // The jump name of the topic on show.
    std::string CurrentTopic() const { return current; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl;
    std::string current;
};

} // namespace Platform
