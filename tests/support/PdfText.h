// Reading a printed check back from its PDF with poppler's tools: the page
// (pdfinfo) and every word with its box in millimetres (pdftotext -bbox).
#pragma once
#include <string>
#include <vector>

namespace PelloryTest {

struct TPdfWord {
    std::string Text;
    double Left = 0, Top = 0, Right = 0, Bottom = 0; // millimetres from the page's top-left corner
};

struct TPdfPage {
    int Pages = 0;
    double WidthMm = 0, HeightMm = 0;
    int Rotation = 0;
    std::vector<TPdfWord> Words; // of the first page, in reading order
};

// Fails the test (and answers an empty page) when the tools cannot read the file.
TPdfPage ReadPdf(const std::string& path);

// The words of the page that form this text (words separated by one blank), in
// order on one line; their joint box. Answers false when the text is not there.
bool FindText(const TPdfPage& page, const std::string& text, TPdfWord& found);

// The box around everything inked on the first page, in millimetres from its
// top-left corner, rendered at the given resolution (pdftoppm); Found is False
// for a blank page.
struct TInkBox {
    bool Found = false;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double PageWidth = 0, PageHeight = 0;
};
TInkBox InkBox(const std::string& path, int dpi = 300);

// Runs a command and answers its standard output; exitCode receives its status.
std::string RunCommand(const std::string& command, int* exitCode = nullptr);

// The names of the fonts the PDF embeds (pdffonts).
std::vector<std::string> PdfFonts(const std::string& path);

} // namespace PelloryTest
