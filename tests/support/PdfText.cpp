/*
 * Runs poppler's command-line tools through the shell and turns what they print into page sizes,
 * word boxes, ink bounds and font names. RunCommand is the common way out, and paths pass through
 * Quote first. Tools measure in points or pixels; everything is converted to millimetres before it
 * is stored, so results can be compared directly.
 */
#include "PdfText.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace PelloryTest {

namespace {

// A point is 1/72 inch, so a width of 612 points becomes 215.9 mm.
constexpr double MmPerPoint = 25.4 / 72.0;

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Unescape(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, std::strlen(from), to);
    }
    return s;
}

} // namespace

// The exit code is -1 when the pipe could not be opened or the command did not end normally, for
// example by a signal.
std::string RunCommand(const std::string& command, int* exitCode)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (exitCode) *exitCode = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TPdfPage ReadPdf(const std::string& path)
{
    TPdfPage page;
    int code = 0;
    // The error stream is merged in so that the failure message can show what pdfinfo said.
    const std::string info = RunCommand("pdfinfo " + Quote(path) + " 2>&1", &code);
    if (code != 0) {
        ADD_FAILURE() << "pdfinfo cannot read " << path << ": " << info;
        return page;
    }
    std::smatch m;
    // A field that is not found in the output keeps its zero from TPdfPage.
    if (std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) page.Pages = std::stoi(m[1]);
    if (std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
        page.WidthMm = std::stod(m[1]) * MmPerPoint;
        page.HeightMm = std::stod(m[2]) * MmPerPoint;
    }
    if (std::regex_search(info, m, std::regex(R"(Page rot:\s+(\d+))"))) page.Rotation = std::stoi(m[1]);

    const std::string html = RunCommand("pdftotext -bbox -f 1 -l 1 " + Quote(path) + " - 2>/dev/null");
    // The raw string needs its own delimiter because the pattern contains )" several times, which
    // would end a plain one.
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        TPdfWord w;
        w.Left = std::stod((*it)[1]) * MmPerPoint;
        w.Top = std::stod((*it)[2]) * MmPerPoint;
        w.Right = std::stod((*it)[3]) * MmPerPoint;
        w.Bottom = std::stod((*it)[4]) * MmPerPoint;
        w.Text = Unescape((*it)[5]);
        page.Words.push_back(w);
    }
    return page;
}

bool FindText(const TPdfPage& page, const std::string& text, TPdfWord& found)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; in >> part;) parts.push_back(part);
    if (parts.empty()) return false;
    // Adding on the left avoids an unsigned wrap when the page has fewer words than the text.
    for (std::size_t i = 0; i + parts.size() <= page.Words.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < parts.size() && match; ++k) {
            const TPdfWord& w = page.Words[i + k];
            match = w.Text == parts[k] && std::abs(w.Top - page.Words[i].Top) < 0.5;
        }
        if (!match) continue;
        found = page.Words[i];
        found.Text = text;
        for (std::size_t k = 1; k < parts.size(); ++k) {
            found.Right = std::max(found.Right, page.Words[i + k].Right);
            found.Bottom = std::max(found.Bottom, page.Words[i + k].Bottom);
        }
        return true;
    }
    return false;
}

TInkBox InkBox(const std::string& path, int dpi)
{
    TInkBox box;
    const std::string pgm = RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 " + Quote(path) + " 2>/dev/null");
    // P5 <width> <height> <max> and the bytes of the pixels.
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Exactly one whitespace byte separates the header from the pixels; skipping more could
    // swallow a pixel whose value looks like a blank.
    in.get();
    if (magic != "P5" || width <= 0 || height <= 0 || max != 255) {
        ADD_FAILURE() << "pdftoppm cannot render " << path;
        return box;
    }
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    if (pgm.size() < start + static_cast<std::size_t>(width) * height) {
        ADD_FAILURE() << "short rendering of " << path;
        return box;
    }
    // The bounds start inside out, so the first dark pixel sets all four, and x1 still at -1 means
    // that no pixel was below 128.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[start + static_cast<std::size_t>(y) * width + x]) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    const double mm = 25.4 / dpi;
    box.PageWidth = width * mm;
    box.PageHeight = height * mm;
    // The page size is already filled in, so a blank page still reports it.
    if (x1 < 0) return box;
    box.Found = true;
    box.Left = x0 * mm;
    box.Top = y0 * mm;
    // A pixel covers an area, so its far edge is one further: at 300 dpi, column 299 ends at 300 *
    // 25.4 / 300 = 25.4 mm.
    box.Right = (x1 + 1) * mm;
    box.Bottom = (y1 + 1) * mm;
    return box;
}

std::vector<std::string> PdfFonts(const std::string& path)
{
    std::vector<std::string> fonts;
    std::istringstream lines(RunCommand("pdffonts " + Quote(path) + " 2>/dev/null"));
    std::string line;
    // The first two lines of pdffonts are the column titles and a rule; after them the name is the
    // text up to the first blank.
    int n = 0;
    while (std::getline(lines, line))
        if (++n > 2 && !line.empty()) fonts.push_back(line.substr(0, line.find(' ')));
    return fonts;
}

} // namespace PelloryTest
