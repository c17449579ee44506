#include "QifFile.h"

#include "core/Dates.h"
#include "core/Texts.h"
#include "platform/Codepage.h"
#include "platform/Services.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pellory {

namespace {

constexpr std::size_t TextLength = 60; // payee and memo, as the extract keeps them

// The sections of a file: transactions of an account (also before any header),
// investment transactions, the account list, and the other lists.
enum TSection : int { SecTransactions, SecInvestments, SecAccounts, SecOther };

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsCi(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsWithCi(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsCi(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return text.substr(first, last - first);
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The section a header line (after its "!") opens. "!Option:" and "!Clear:"
// lines leave the section as it is; "!Option:MDY" and "!Option:DMY" declare the order of the dates.
TSection HeaderSection(std::string_view header, TSection current, std::string_view& typeName,
                       TQifDateOrder* declared)
{
    if (StartsWithCi(header, "Type:")) {
        typeName = Trim(header.substr(5));
        for (const char* name : {"Bank", "Cash", "CCard", "Oth A", "Oth L", "Oth S", "Invoice"})
            if (EqualsCi(typeName, name)) return SecTransactions;
        if (EqualsCi(typeName, "Invst")) return SecInvestments;
        return SecOther;
    }
    if (EqualsCi(Trim(header), "Account")) return SecAccounts;
    if (StartsWithCi(header, "Option:")) {
        const std::string_view option = Trim(header.substr(7));
        if (declared && EqualsCi(option, "MDY")) *declared = TQifDateOrder::MonthFirst;
        if (declared && EqualsCi(option, "DMY")) *declared = TQifDateOrder::DayFirst;
        return current;
    }
    if (StartsWithCi(header, "Clear:")) return current;
    return SecOther;
}

// A check number: digits alone (blanks around them allowed) that fit a 32-bit signed integer.
bool TryQifCheckNumber(std::string_view text, std::int32_t& number)
{
    text = Trim(text);
    if (text.empty() || text.size() > 10) return false;
    std::int64_t n = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        n = n * 10 + (c - '0');
    }
    if (n > std::numeric_limits<std::int32_t>::max()) return false;
    number = static_cast<std::int32_t>(n);
    return true;
}

bool HasHighBytes(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        if (c < 0x80) follow = 0;
        else if (c >= 0xC2 && c <= 0xDF) follow = 1;
        else if (c >= 0xE0 && c <= 0xEF) follow = 2;
        else if (c >= 0xF0 && c <= 0xF4) follow = 3;
        else return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            if (i + k >= text.size()) return false;
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += follow + 1;
    }
    return true;
}

// A payee or memo: in the program's character set, its first 60 characters, trailing blanks removed.
void AssignText(std::string& field, std::string_view text, bool utf8)
{
    field.clear();
    if (utf8 && HasHighBytes(text)) field = Platform::Utf8ToAnsi(text);
    else field.append(text.data(), text.size());
    if (field.size() > TextLength) field.resize(TextLength);
    std::size_t n = field.size();
    while (n > 0 && static_cast<unsigned char>(field[n - 1]) <= 32) --n;
    field.resize(n);
}

// What the decimal mark of one amount can be.
void AmountEvidence(std::string_view text, TQifSurvey& survey)
{
    const std::size_t dot = text.rfind('.');
    const std::size_t comma = text.rfind(',');
    const auto digitsAfter = [&](std::size_t at) {
        std::size_t n = 0;
        while (at + 1 + n < text.size() && IsDigit(text[at + 1 + n])) ++n;
        return n;
    };
    if (dot != std::string_view::npos && comma != std::string_view::npos) {
        (dot > comma ? survey.DecimalPointSeen : survey.DecimalCommaSeen) = true;
    } else if (dot != std::string_view::npos) {
        // One point followed by other than three digits can only be a decimal point.
        if (text.find('.') == dot && digitsAfter(dot) != 3) survey.DecimalPointSeen = true;
    } else if (comma != std::string_view::npos) {
        const std::size_t n = digitsAfter(comma);
        if (text.find(',') == comma && (n == 1 || n == 2)) survey.DecimalCommaSeen = true;
    }
}

int CurrentYear()
{
    if (!Platform::Services().Clock) return 0;
    int year, month, day;
    DecodeDate(Platform::Date(), year, month, day);
    return year;
}

// The first line end (CR or LF) from p on, or end.
const char* FindLineEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

std::string_view TrimRight(std::string_view line)
{
    std::size_t n = line.size();
    while (n > 0 && static_cast<unsigned char>(line[n - 1]) <= 32) --n;
    return line.substr(0, n);
}

} // namespace

// ---- lines ----

TQifLines::TQifLines(const std::string& path) : file(path), buffer(BlockSize) {}

bool TQifLines::Refill()
{
    if (physicalEnd) return false;
    const std::size_t n = file.ReadSome(buffer.data(), buffer.size());
    pos = 0;
    end = n;
    if (n == 0) {
        physicalEnd = true;
        return false;
    }
    if (!started) {
        started = true;
        if (n >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) {
            byteOrderMark = true;
            pos = 3;
        }
    }
    return true;
}

bool TQifLines::AtEnd()
{
    for (;;) {
        if (pos < end) {
            if (!skipLf) return false;
            skipLf = false;
            if (buffer[pos] == '\n') ++pos;
            continue;
        }
        if (!Refill()) return !carrying || carried.empty();
    }
}

bool TQifLines::Next(std::string_view& line)
{
    bool partial = false; // part of this line is in carried
    if (carrying) {
        // The line handed out last time was the carried one.
        carried.clear();
        carrying = false;
    }
    for (;;) {
        if (pos < end) {
            if (skipLf) {
                skipLf = false;
                if (buffer[pos] == '\n') {
                    ++pos;
                    continue;
                }
            }
            const char* const data = buffer.data();
            const char* const start = data + pos;
            const char* const stop = FindLineEnd(start, data + end);
            const std::size_t length = static_cast<std::size_t>(stop - start);
            if (stop < data + end) {
                pos = static_cast<std::size_t>(stop - data) + 1;
                if (*stop == '\r') {
                    if (pos < end) {
                        if (data[pos] == '\n') ++pos;
                    } else {
                        skipLf = true;
                    }
                }
                if (partial) {
                    if (carried.size() < MaxKept) carried.append(start, std::min(length, MaxKept - carried.size()));
                    carrying = true;
                    line = TrimRight(carried);
                } else {
                    line = TrimRight(std::string_view(start, length < MaxKept ? length : MaxKept));
                }
                return true;
            }
            // The line goes on in the next block.
            if (!partial) {
                carried.clear();
                partial = true;
            }
            if (carried.size() < MaxKept) carried.append(start, std::min(length, MaxKept - carried.size()));
            pos = end;
        }
        if (!Refill()) {
            if (!partial) return false;
            carrying = true;
            line = TrimRight(carried);
            return true;
        }
    }
}

// ---- dates and amounts ----

bool SplitQifDate(std::string_view text, TQifDateParts& parts)
{
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    for (int k = 0; k < 3; ++k) {
        skipBlanks();
        if (k > 0) {
            if (i >= text.size()) return false;
            const char separator = text[i];
            if (separator != '/' && separator != '-' && separator != '.' && separator != '\'') return false;
            if (k == 2) parts.Apostrophe = separator == '\'';
            ++i;
            skipBlanks();
        }
        int value = 0, digits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            if (++digits > 4) return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (digits == 0) return false;
        parts.Part[k] = value;
        parts.Digits[k] = digits;
    }
    skipBlanks();
    return i == text.size();
}

bool TryParseQifDate(std::string_view text, TQifDateOrder order, int currentYear, Platform::TDateTime& date)
{
    TQifDateParts parts;
    if (!SplitQifDate(text, parts)) return false;
    int year, month, day;
    if (parts.YearFirst()) {
        year = parts.Part[0];
        month = parts.Part[1];
        day = parts.Part[2];
    } else {
        if (order == TQifDateOrder::DayFirst) {
            day = parts.Part[0];
            month = parts.Part[1];
        } else {
            month = parts.Part[0];
            day = parts.Part[1];
        }
        year = parts.Part[2];
        if (parts.Digits[2] <= 2) {
            if (parts.Apostrophe) {
                year += 2000;
            } else {
                if (currentYear == 0) currentYear = CurrentYear();
                year += currentYear - currentYear % 100;
            }
        }
    }
    return TryEncodeDate(year, month, day, date);
}

TQifAmount NormaliseQifAmount(std::string_view text, char decimalMark, std::string& amount)
{
    // The sign (before or after the digits) and a dollar sign go.
    text = Trim(text);
    bool signed_ = false, dollar = false;
    while (!text.empty()) {
        if (!signed_ && (text.front() == '-' || text.front() == '+')) signed_ = true;
        else if (!dollar && text.front() == '$') dollar = true;
        else break;
        text = Trim(text.substr(1));
    }
    if (!signed_ && !text.empty() && text.back() == '-') text = Trim(text.substr(0, text.size() - 1));
    const char grouping = decimalMark == ',' ? '.' : ',';
    char whole[24];
    std::size_t wholeDigits = 0;
    char cents[2] = {'0', '0'};
    std::size_t decimals = 0;
    bool afterMark = false;
    bool anyDigit = false;
    for (const char c : text) {
        if (IsDigit(c)) {
            anyDigit = true;
            if (afterMark) {
                if (decimals < 2) cents[decimals] = c;
                else if (c != '0') return TQifAmount::Unreadable; // no fractions of a cent
                ++decimals;
            } else {
                if (wholeDigits == 0 && c == '0') continue; // leading zeros
                if (wholeDigits >= sizeof whole) return TQifAmount::TooLarge;
                whole[wholeDigits++] = c;
            }
        } else if (c == decimalMark) {
            if (afterMark) return TQifAmount::Unreadable;
            afterMark = true;
        } else if (c == grouping || c == ' ' || c == '\'') {
            if (afterMark) return TQifAmount::Unreadable;
        } else {
            return TQifAmount::Unreadable;
        }
    }
    if (!anyDigit) return TQifAmount::Unreadable;
    if (wholeDigits > 6) return TQifAmount::TooLarge;
    amount.clear();
    if (wholeDigits == 0) amount += '0';
    for (std::size_t k = 0; k < wholeDigits; ++k) {
        if (k > 0 && (wholeDigits - k) % 3 == 0) amount += ',';
        amount += whole[k];
    }
    amount += '.';
    amount.append(cents, 2);
    return TQifAmount::Ok;
}

// ---- the survey ----

TQifDateOrder TQifSurvey::DateOrder() const
{
    if (Declared != TQifDateOrder::Unknown) return Declared;
    if (DayFirstSeen && !MonthFirstSeen) return TQifDateOrder::DayFirst;
    if (MonthFirstSeen && !DayFirstSeen) return TQifDateOrder::MonthFirst;
    return TQifDateOrder::Unknown;
}

TQifSurvey SurveyQifFile(const std::string& path)
{
    TQifLines lines(path);
    TQifSurvey survey;
    TSection section = SecTransactions;
    int current = -1; // the account of the transactions; -1 before any
    std::string transactionType = "Bank";
    std::string pendingName, pendingType;
    bool dated = false, amounted = false, check = false;
    bool encodingDecided = false;

    const auto findAccount = [&](const std::string& name) {
        for (std::size_t i = 0; i < survey.Accounts.size(); ++i)
            if (survey.Accounts[i].Name == name) return static_cast<int>(i);
        survey.Accounts.push_back({name, "", 0});
        return static_cast<int>(survey.Accounts.size() - 1);
    };
    const auto endTransaction = [&] {
        if (section == SecTransactions && (dated || amounted)) {
            survey.AnyTransaction = true;
            if (current < 0) current = findAccount("");
            TQifAccount& account = survey.Accounts[current];
            if (account.Type.empty()) account.Type = transactionType;
            if (check) ++account.Checks;
        }
        dated = amounted = check = false;
    };
    const auto dateEvidence = [&](std::string_view text) {
        TQifDateParts parts;
        if (!SplitQifDate(text, parts)) return false;
        if (!parts.YearFirst()) {
            if (parts.Part[0] > 12) survey.DayFirstSeen = true;
            if (parts.Part[1] > 12) survey.MonthFirstSeen = true;
            if (survey.AmbiguousDate.empty() && parts.Part[0] != parts.Part[1] && parts.Part[0] >= 1 &&
                parts.Part[1] >= 1 && parts.Part[0] <= 12 && parts.Part[1] <= 12)
                survey.AmbiguousDate = std::string(Trim(text));
        }
        return true;
    };

    std::string_view line;
    while (lines.Next(line)) {
        if (line.empty()) continue;
        const char code = line[0];
        const std::string_view rest = line.substr(1);
        if (code == '!') {
            endTransaction();
            std::string_view typeName;
            section = HeaderSection(rest, section, typeName, &survey.Declared);
            if (StartsWithCi(rest, "Type:")) survey.AnyTypeHeader = true;
            if (section == SecTransactions && !typeName.empty()) {
                transactionType = std::string(typeName);
                if (current >= 0 && survey.Accounts[current].Type.empty())
                    survey.Accounts[current].Type = transactionType;
            }
            if (section == SecAccounts) pendingName.clear(), pendingType.clear();
            continue;
        }
        switch (section) {
        case SecTransactions:
            switch (code) {
            case 'D': dated = dateEvidence(rest) || dated; break;
            case 'T':
            case 'U': {
                AmountEvidence(Trim(rest), survey);
                std::string normalised;
                if (NormaliseQifAmount(rest, '.', normalised) != TQifAmount::Unreadable ||
                    NormaliseQifAmount(rest, ',', normalised) != TQifAmount::Unreadable)
                    amounted = true;
                break;
            }
            case 'N': {
                std::int32_t number = 0;
                check = TryQifCheckNumber(rest, number);
                break;
            }
            case 'P':
            case 'M':
                if (!encodingDecided && HasHighBytes(rest)) {
                    survey.Utf8 = IsValidUtf8(rest);
                    encodingDecided = true;
                }
                break;
            case '^': endTransaction(); break;
            default: break;
            }
            break;
        case SecInvestments:
            if (code == 'D') dateEvidence(rest);
            break;
        case SecAccounts:
            if (code == 'N') pendingName = std::string(Trim(rest));
            else if (code == 'T') pendingType = std::string(Trim(rest));
            else if (code == '^') {
                current = findAccount(pendingName);
                if (!pendingType.empty()) survey.Accounts[current].Type = pendingType;
                pendingName.clear();
                pendingType.clear();
            }
            break;
        default: break;
        }
    }
    endTransaction();
    if (lines.HadByteOrderMark()) survey.Utf8 = true;
    return survey;
}

// ---- the checks ----

std::string PassedOverText(std::int32_t number, const std::string& fileName, const std::string& reason)
{
    return "Check number " + IntToStr(number) + " in \"" + fileName + "\" is passed over: " + reason + ".";
}

TQifFile::TQifFile(const std::string& path, const TQifReading& reading)
    : lines(path), reading(reading), currentYear(CurrentYear())
{
}

void TQifFile::Read(TCheckRecord& record, bool& IsCheck, bool& AtEnd)
{
    IsCheck = false;
    record.Amount.clear();
    record.Payee.clear();
    record.Memo.clear();

    bool chosen = section == SecTransactions && account == reading.Account;
    bool dated = false, amounted = false, altAmounted = false, check = false;
    std::int32_t number = 0;
    const auto reset = [&] {
        dated = amounted = altAmounted = check = false;
        record.Payee.clear();
        record.Memo.clear();
    };
    // A finished transaction of the account: answers whether it is a check to hand out.
    const auto take = [&] {
        if (!check) return false;
        std::string reason;
        Platform::TDateTime when = 0;
        const std::string& text = amounted ? amount : altAmount;
        std::string normalised;
        if (!dated) reason = "it has no date";
        else if (!TryParseQifDate(date, reading.Order, currentYear, when))
            reason = "its date \"" + date + "\" cannot be read";
        else if (!amounted && !altAmounted) reason = "it has no amount";
        else {
            switch (NormaliseQifAmount(text, reading.DecimalMark, normalised)) {
            case TQifAmount::Ok: break;
            case TQifAmount::Unreadable: reason = "its amount \"" + text + "\" cannot be read"; break;
            case TQifAmount::TooLarge: reason = "its amount " + text + " is more than a check can show"; break;
            }
        }
        if (!reason.empty()) {
            Platform::MessageDlg(PassedOverText(number, reading.DisplayName, reason), Platform::TMsgDlgType::Warning,
                                 Platform::mbOK);
            return false;
        }
        record.Date = when;
        record.Number = number;
        record.Amount = normalised;
        IsCheck = true;
        return true;
    };

    std::string_view line;
    while (lines.Next(line)) {
        if (line.empty()) continue;
        const char code = line[0];
        const std::string_view rest = line.substr(1);
        if (code == '!') {
            // A header ends the transaction before it, closed or not.
            const bool handOut = chosen && take();
            std::string_view typeName;
            section = HeaderSection(rest, static_cast<TSection>(section), typeName, nullptr);
            if (section == SecAccounts) pendingName.clear();
            chosen = section == SecTransactions && account == reading.Account;
            if (handOut) {
                if (lines.AtEnd()) AtEnd = true;
                return;
            }
            reset();
            continue;
        }
        if (section == SecAccounts) {
            if (code == 'N') pendingName = std::string(Trim(rest));
            else if (code == '^') {
                account = pendingName;
                pendingName.clear();
            }
            continue;
        }
        if (!chosen) continue;
        switch (code) {
        case 'D': date.assign(Trim(rest)); dated = true; break;
        case 'T': amount.assign(Trim(rest)); amounted = true; break;
        case 'U': altAmount.assign(Trim(rest)); altAmounted = true; break;
        case 'N': check = TryQifCheckNumber(rest, number); break;
        case 'P': AssignText(record.Payee, rest, reading.Utf8); break;
        case 'M': AssignText(record.Memo, rest, reading.Utf8); break;
        case '^':
            if (take()) {
                if (lines.AtEnd()) AtEnd = true;
                return;
            }
            reset();
            break;
        default: break;
        }
    }
    AtEnd = true;
    if (chosen && take()) return;
    record.Payee.clear();
    record.Memo.clear();
}

} // namespace Pellory
