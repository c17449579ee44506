// The stand-in finance program of Pellory's tests and demo: a small Win32
// program, run under Wine, with a main window titled "Quicken ..." whose File
// menu opens a "QIF Export" dialog of ordinary Win32 controls. The export writes
// one account of a register file as a QIF extract and holds the file open for a
// moment before it releases it, as the finance program does.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "resource.h"

// ---------------------------------------------------------------------------
// Register data

typedef struct {
    // The strings in this and the next two types come from Copy. They are kept for as long as the
    // program runs.
    char* Category;
    char* Memo;
    long long Cents;
} TSplit;

// One transaction line, with the address and split lines that follow it. The strings are never
// null, only empty when a field is missing, so WriteQif tests just their first character. Address
// and Splits stay null until a first line adds to them.
typedef struct {
    int Day; // days since 1 January 1970
    char* Number;
    char* Payee;
    char* Memo;
    char* Category;
    char* Cleared;
    // Amounts are whole cents throughout, so nothing is rounded on the way from the register to
    // the extract.
    long long Cents;
    char** Address;
    int AddressCount;
    TSplit* Splits;
    int SplitCount;
} TTransaction;

// Accounts stay in the order of the register file. The export dialog uses the position in its list
// box as the index into Accounts, so both must keep the same order.
typedef struct {
    char* Name;
    char* Type;
    TTransaction* Transactions;
    int Count;
} TAccount;

// Filled once by LoadRegister before the main window is created, and only read after that.
static TAccount* Accounts;
static int AccountCount;

// Selects the menu, the default title and whether the export dialog offers addresses.
static int Version = 6;
// How long the export keeps its finished file open; the /hold option changes it.
static unsigned HoldMilliseconds = 1000;
static char Title[256];

// Makes room for one element more than count; the caller stores the element and raises its own
// count. The block may move, so pointers into the old array must not be used afterwards. A null
// array starts a new one, and running out of memory ends the program, so callers need no check.
static void* Grow(void* array, int count, size_t size)
{
    void* p = realloc(array, (size_t)(count + 1) * size);
    if (!p) {
        MessageBoxA(NULL, "Out of memory.", "Quicken", MB_OK | MB_ICONSTOP);
        ExitProcess(1);
    }
    return p;
}

static char* Copy(const char* begin, const char* end)
{
    // The one extra element that Grow adds is the place of the closing zero.
    char* s = Grow(NULL, (int)(end - begin), 1);
    memcpy(s, begin, (size_t)(end - begin));
    s[end - begin] = 0;
    return s;
}

// ---------------------------------------------------------------------------
// Dates: whole days counted from 1 January 1970 in the Gregorian calendar.

static int DaysFromCivil(int y, int m, int d)
{
    // The year is counted from March, which puts the leap day at its very end; January and
    // February belong to the year before. 1 January 1970 therefore becomes month 10 of 1969.
    y -= m <= 2;
    // Division in C rounds toward zero, so a negative year is shifted by 399 first to land in the
    // right group of 400 years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // From March on, five months in a row have 153 days, which this formula spreads as 31, 30, 31,
    // 30, 31. March 1 gives 0 and January 1 gives 306.
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970. For that last date: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, through the same years that begin in March.
static void CivilFromDays(int z, int* y, int* m, int* d)
{
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    // The leap days are taken out before the division by 365; otherwise the last days of a year
    // would count to the next. For day 0 doe is 135080, and (135080 - 92 + 3 - 0) / 365 gives 369,
    // the year 1969 within its group.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

// The month must be 1 to 12, since it indexes the table; ValidDate tests that before it calls
// here.
static int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

static BOOL ValidDate(int y, int m, int d)
{
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

static int Today(void)
{
    // The local date and not UTC, so "today" in a register is the day the user's clock shows.
    SYSTEMTIME t;
    GetLocalTime(&t);
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay);
}

// Reads at most five digits, which keeps the value far from overflowing, and answers the first
// character not read. The digit count lets callers tell "no number" from 0 and check the length of
// a year. A sixth digit stays in the text and makes the caller refuse it.
static const char* Number(const char* s, int* value, int* digits)
{
    *value = 0;
    *digits = 0;
    while (*s >= '0' && *s <= '9' && *digits < 5) {
        *value = *value * 10 + (*s++ - '0');
        ++*digits;
    }
    return s;
}

// A date as typed into the dialog: month/day/year, a year of one or two digits
// in 1950 to 2049, spaces allowed around the parts. Empty text answers 0 and
// leaves *day alone (no limit); a date answers 1; anything else -1.
static int ParseTypedDate(const char* s, int* day)
{
    // The parts are month, day and year, in this order.
    int part[3], digits[3];
    while (*s == ' ') ++s;
    if (!*s) return 0;
    for (int i = 0; i < 3; ++i) {
        while (*s == ' ') ++s;
        s = Number(s, &part[i], &digits[i]);
        if (digits[i] == 0) return -1;
        while (*s == ' ') ++s;
        if (i < 2) {
            if (*s != '/') return -1;
            ++s;
        }
    }
    if (*s) return -1;
    int year = part[2];
    // A short year below 50 belongs to this century's half: 25 becomes 2025, 75 becomes 1975. A
    // year of three or five digits is refused.
    if (digits[2] <= 2)
        year += year < 50 ? 2000 : 1900;
    else if (digits[2] != 4)
        return -1;
    if (!ValidDate(year, part[0], part[1])) return -1;
    *day = DaysFromCivil(year, part[0], part[1]);
    return 1;
}

// A date of the register file: yyyy-mm-dd, today, today-N or today+N.
static BOOL ParseRegisterDate(const char* s, int* day)
{
    // The word is matched in any case. "today-30" gives 30 days before the current date, and
    // "today" alone has offset 0.
    if (_strnicmp(s, "today", 5) == 0) {
        s += 5;
        int offset = 0, digits = 0;
        if (*s == '+' || *s == '-') {
            const int sign = *s++ == '-' ? -1 : 1;
            s = Number(s, &offset, &digits);
            if (digits == 0) return FALSE;
            offset *= sign;
        }
        if (*s) return FALSE;
        *day = Today() + offset;
        return TRUE;
    }
    int y, m, d, dy, dm, dd;
    s = Number(s, &y, &dy);
    // The year needs exactly four digits, while month and day may have one or two: 2025-1-5 is a
    // date. The pointer moves past a "-" only when the digit test before it has passed.
    if (dy != 4 || *s++ != '-') return FALSE;
    s = Number(s, &m, &dm);
    if (dm == 0 || dm > 2 || *s++ != '-') return FALSE;
    s = Number(s, &d, &dd);
    if (dd == 0 || dd > 2 || *s) return FALSE;
    if (!ValidDate(y, m, d)) return FALSE;
    *day = DaysFromCivil(y, m, d);
    return TRUE;
}

// An amount of the register file: an optional sign, digits (commas allowed
// between them), and at most two decimals.
static BOOL ParseAmount(const char* s, long long* cents)
{
    // For "-1,234.5" the sign is -1, whole is 1234 and fraction 5; the single decimal makes that
    // 50, and the result is -123450 cents.
    int sign = 1;
    if (*s == '-' || *s == '+') sign = *s++ == '-' ? -1 : 1;
    long long whole = 0;
    int digits = 0;
    for (; (*s >= '0' && *s <= '9') || (*s == ',' && digits > 0); ++s) {
        if (*s == ',') continue;
        whole = whole * 10 + (*s - '0');
        // At most twelve digits, so that whole * 100 stays well within a long long.
        if (++digits > 12) return FALSE;
    }
    int fraction = 0, decimals = 0;
    if (*s == '.') {
        for (++s; *s >= '0' && *s <= '9'; ++s) {
            if (++decimals > 2) return FALSE;
            fraction = fraction * 10 + (*s - '0');
        }
    }
    // Either side of the point may be missing, so ".5" and "5." are amounts; a lone sign or point
    // is not.
    if (*s || (digits == 0 && decimals == 0)) return FALSE;
    if (decimals == 1) fraction *= 10;
    *cents = sign * (whole * 100 + fraction);
    return TRUE;
}

// The amount as the finance program writes it: -1,234.56
static void FormatAmount(long long cents, char* out)
{
    // The caller's buffer must hold the sign, digits, commas and decimals. Twelve digits, the most
    // ParseAmount takes, need 20 characters with the closing zero, and callers give 40.
    char digits[32];
    const unsigned long long magnitude = cents < 0 ? (unsigned long long)-cents : (unsigned long long)cents;
    sprintf(digits, "%llu", magnitude / 100);
    const int n = (int)strlen(digits);
    char* p = out;
    if (cents < 0) *p++ = '-';
    for (int i = 0; i < n; ++i) {
        // A comma goes where a multiple of three digits is still to come: in 1234 that is before
        // the 2, with three left.
        if (i > 0 && (n - i) % 3 == 0) *p++ = ',';
        *p++ = digits[i];
    }
    sprintf(p, ".%02llu", magnitude % 100);
}

// ---------------------------------------------------------------------------
// The register file

static char* Trimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    // A field of blanks gives an empty string of its own, not null.
    return Copy(begin, end);
}

// Splits a line at "|" into trimmed fields, keeping the first max of them
// (missing ones empty); answers how many the line has.
static int Fields(const char* line, const char* end, char** fields, int max)
{
    // The count goes on past max, so the caller can tell a line with too many fields. "a||b" has
    // three, the middle one empty.
    int n = 0;
    for (;;) {
        const char* bar = line;
        while (bar < end && *bar != '|') ++bar;
        if (n < max) fields[n] = Trimmed(line, bar);
        ++n;
        if (bar == end) break;
        line = bar + 1;
    }
    for (int i = n; i < max; ++i) fields[i] = Copy("", "");
    return n;
}

// Parses the register text; on failure writes the reason to error and answers FALSE.
static BOOL ParseRegister(const char* text, size_t size, char* error, size_t errorSize)
{
    // Reads line by line into Accounts. An account line opens an account, a split or address line
    // adds to the last transaction of the last account, and any other line is a transaction. Blank
    // lines and those starting with "#" are skipped, but counted for the messages. The text needs
    // no closing zero, because size bounds it.
    const char* p = text;
    const char* end = text + size;
    int lineNumber = 0;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
        const char* next = lineEnd;
        // CR LF, a lone LF and a lone CR each end one line, so the line numbers in messages are
        // right for all of them.
        if (next < end && *next == '\r') ++next;
        if (next < end && *next == '\n') ++next;
        ++lineNumber;
        const char* s = p;
        while (s < lineEnd && (*s == ' ' || *s == '\t')) ++s;
        // Moved on here already, since several branches below use continue.
        p = next;
        if (s == lineEnd || *s == '#') continue;

        if (*s == '[') {
            const char* close = lineEnd;
            while (close > s && (close[-1] == ' ' || close[-1] == '\t')) --close;
            char* f[2];
            // The brackets are cut off before splitting: "[Checking | Cash]" gives "Checking" and
            // "Cash". A missing "]" sets n to 0 and fails as a malformed line; "[]" gives one
            // empty field and fails for its name.
            const int n = close - s >= 2 && close[-1] == ']' ? Fields(s + 1, close - 1, f, 2) : 0;
            if (n == 0 || n > 2) {
                snprintf(error, errorSize, "line %d: an account line reads [name] or [name | type]", lineNumber);
                return FALSE;
            }
            if (!f[0][0]) {
                snprintf(error, errorSize, "line %d: the account has no name", lineNumber);
                return FALSE;
            }
            const char* type = n > 1 && f[1][0] ? f[1] : "Bank";
            if (strcmp(type, "Bank") && strcmp(type, "Cash") && strcmp(type, "CCard")) {
                snprintf(error, errorSize, "line %d: unknown account type \"%s\" (Bank, Cash or CCard)", lineNumber,
                         type);
                return FALSE;
            }
            Accounts = Grow(Accounts, AccountCount, sizeof *Accounts);
            TAccount* a = &Accounts[AccountCount++];
            // The zeros matter: Grow takes the null Transactions as a new array, and Count starts
            // at 0.
            memset(a, 0, sizeof *a);
            a->Name = f[0];
            // Copied because type may point to the literal "Bank" instead of a field.
            a->Type = Copy(type, type + strlen(type));
            continue;
        }

        if (AccountCount == 0) {
            snprintf(error, errorSize, "line %d: a transaction before the first [account] line", lineNumber);
            return FALSE;
        }
        TAccount* a = &Accounts[AccountCount - 1];
        char* f[7];
        const int n = Fields(s, lineEnd, f, 7);
        const BOOL isSplit = _stricmp(f[0], "split") == 0;
        const BOOL isAddress = _stricmp(f[0], "address") == 0;
        if (isSplit || isAddress) {
            if (a->Count == 0) {
                snprintf(error, errorSize, "line %d: a %s line needs a transaction above it", lineNumber, f[0]);
                return FALSE;
            }
            // Looked up again for each line, since adding a transaction may have moved the array.
            TTransaction* t = &a->Transactions[a->Count - 1];
            // The keyword counts as a field: an address line has it and one text, a split line has
            // it and three more.
            if (n > (isAddress ? 2 : 4)) {
                snprintf(error, errorSize, "line %d: too many fields for a%s line", lineNumber,
                         isAddress ? "n address" : " split");
                return FALSE;
            }
            if (isAddress) {
                t->Address = Grow(t->Address, t->AddressCount, sizeof *t->Address);
                t->Address[t->AddressCount++] = f[1];
                continue;
            }
            TSplit split = {f[1], f[2], 0};
            if (n < 4 || !ParseAmount(f[3], &split.Cents)) {
                snprintf(error, errorSize, "line %d: a split line reads split | category | memo | amount",
                         lineNumber);
                return FALSE;
            }
            t->Splits = Grow(t->Splits, t->SplitCount, sizeof *t->Splits);
            t->Splits[t->SplitCount++] = split;
            continue;
        }
        if (n > 7) {
            snprintf(error, errorSize, "line %d: a transaction has at most seven fields", lineNumber);
            return FALSE;
        }
        // The fields are date | number | amount | payee | memo | category | cleared. The first
        // three are required, though the number may be empty; those after them may be left off.
        TTransaction t;
        memset(&t, 0, sizeof t);
        if (!ParseRegisterDate(f[0], &t.Day)) {
            snprintf(error, errorSize, "line %d: \"%s\" is not a date (yyyy-mm-dd or today, today-N, today+N)",
                     lineNumber, f[0]);
            return FALSE;
        }
        if (n < 3 || !ParseAmount(f[2], &t.Cents)) {
            snprintf(error, errorSize, "line %d: \"%s\" is not an amount (such as -1234.56)", lineNumber,
                     n < 3 ? "" : f[2]);
            return FALSE;
        }
        t.Number = f[1];
        t.Payee = f[3];
        t.Memo = f[4];
        t.Category = f[5];
        t.Cleared = f[6];
        a->Transactions = Grow(a->Transactions, a->Count, sizeof *a->Transactions);
        a->Transactions[a->Count++] = t;
    }
    if (AccountCount == 0) {
        snprintf(error, errorSize, "no [account] line");
        return FALSE;
    }
    return TRUE;
}

// Without a path the register comes from the program's own resource. A file that cannot be read or
// parsed is reported to the user here, so WinMain just ends on FALSE.
static BOOL LoadRegister(const char* path)
{
    char error[512];
    if (!path) {
        HRSRC res = FindResourceA(NULL, MAKEINTRESOURCEA(IDR_SAMPLE), (LPCSTR)RT_RCDATA);
        HGLOBAL data = res ? LoadResource(NULL, res) : NULL;
        if (!data) return FALSE;
        // Resource data has no closing zero, which is why the size is passed along. It belongs to
        // the module and is not freed.
        return ParseRegister(LockResource(data), SizeofResource(NULL, res), error, sizeof error);
    }
    // Binary mode hands over the bytes as they are; ParseRegister deals with the line ends itself.
    FILE* f = fopen(path, "rb");
    if (!f) {
        char message[1024];
        snprintf(message, sizeof message, "Cannot read the register file %s.", path);
        MessageBoxA(NULL, message, "Quicken", MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    char* text = NULL;
    size_t size = 0;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        text = Grow(text, (int)(size + n), 1);
        memcpy(text + size, buffer, n);
        size += n;
    }
    fclose(f);
    if (!ParseRegister(text ? text : "", size, error, sizeof error)) {
        char message[1024];
        snprintf(message, sizeof message, "The register file %s is not valid: %s.", path, error);
        MessageBoxA(NULL, message, "Quicken", MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// The QIF extract

typedef struct {
    char* Data;
    int Size;
} TBuffer;

// Appends one formatted line with CR LF. The extract is built from these calls only, so each
// record part stands on its own line.
static void Put(TBuffer* b, const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    // vsnprintf answers the length the whole text would have had, so n can exceed what was stored.
    // Cut to 4093, it leaves room for the two line-end characters in the 4096 bytes.
    int n = vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (n < 0) n = 0;
    if (n > (int)sizeof line - 3) n = (int)sizeof line - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    b->Data = Grow(b->Data, b->Size + n, 1);
    memcpy(b->Data + b->Size, line, (size_t)n);
    b->Size += n;
}

// The check boxes of the export dialog. Memos covers the memos of the splits as well as those of
// the transactions.
typedef struct {
    BOOL Transactions, Memos, Categories, Splits, Cleared, Addresses;
} TOptions;

// Month, day padded with a space to two places, and the year in two digits:
// 1/ 5/25, 12/31/24. Every year is written with "/".
static void PutDate(TBuffer* b, int day)
{
    int y, m, d;
    CivilFromDays(day, &y, &m, &d);
    Put(b, "D%d/%2d/%02d", m, d, y % 100);
}

// Writes the transactions of one account dated from "from" to "to", both days included, in
// register order. Each line begins with a letter or sign naming its field, and "^" closes a
// record; empty fields are mostly left out.
static void WriteQif(TBuffer* b, const TAccount* a, int from, int to, const TOptions* o)
{
    char amount[40];
    // The type line is written in any case, so an export that matches nothing still gives a file
    // with one line.
    Put(b, "!Type:%s", a->Type);
    if (!o->Transactions) return;
    for (int i = 0; i < a->Count; ++i) {
        const TTransaction* t = &a->Transactions[i];
        if (t->Day < from || t->Day > to) continue;
        PutDate(b, t->Day);
        FormatAmount(t->Cents, amount);
        Put(b, "T%s", amount);
        if (o->Cleared && t->Cleared[0]) Put(b, "C%s", t->Cleared);
        if (t->Number[0]) Put(b, "N%s", t->Number);
        if (t->Payee[0]) Put(b, "P%s", t->Payee);
        if (o->Memos && t->Memo[0]) Put(b, "M%s", t->Memo);
        if (o->Addresses)
            for (int k = 0; k < t->AddressCount; ++k) Put(b, "A%s", t->Address[k]);
        if (o->Categories && t->Category[0]) Put(b, "L%s", t->Category);
        if (o->Splits)
            for (int k = 0; k < t->SplitCount; ++k) {
                const TSplit* s = &t->Splits[k];
                // Written even with an empty category, because the S line begins a split and the
                // lines for its memo and amount belong to it.
                Put(b, "S%s", s->Category);
                if (o->Memos && s->Memo[0]) Put(b, "E%s", s->Memo);
                FormatAmount(s->Cents, amount);
                Put(b, "$%s", amount);
            }
        Put(b, "^");
    }
}

// ---------------------------------------------------------------------------
// The QIF Export dialog

static HANDLE HeldFile = INVALID_HANDLE_VALUE;

static void Warn(HWND owner, const char* text)
{
    MessageBoxA(owner, text, "Quicken", MB_OK | MB_ICONEXCLAMATION);
}

static BOOL Checked(HWND dlg, int id)
{
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

// Reads a date field; answers FALSE (after telling the user) when it holds no date.
static BOOL DateField(HWND dlg, int id, const char* name, int* day)
{
    char text[64];
    GetDlgItemTextA(dlg, id, text, sizeof text);
    // An empty field counts as success and leaves *day as the caller set it, which is how an open
    // limit works.
    if (ParseTypedDate(text, day) >= 0) return TRUE;
    char message[160];
    snprintf(message, sizeof message, "The %s date \"%s\" is not a date. Type it as month/day/year, such as 1/31/25.",
             name, text);
    Warn(dlg, message);
    // Focus and selection go to the wrong text, so the user can type over it at once.
    SetFocus(GetDlgItem(dlg, id));
    SendDlgItemMessageA(dlg, id, EM_SETSEL, 0, -1);
    return FALSE;
}

// Checks the dialog from top to bottom and stops at the first problem, with a warning and the
// focus on the field concerned; the dialog stays open. On success it returns with the file still
// open, and the timer in ExportProc finishes the job.
static void Export(HWND dlg)
{
    // Read as wide characters, so a file name outside the ANSI code page survives.
    WCHAR path[MAX_PATH + 1];
    GetDlgItemTextW(dlg, IDC_FILE, path, MAX_PATH + 1);
    if (!path[0]) {
        Warn(dlg, "Type the name of the QIF file to export to.");
        SetFocus(GetDlgItem(dlg, IDC_FILE));
        return;
    }
    const LRESULT account = SendDlgItemMessageA(dlg, IDC_ACCOUNT, LB_GETCURSEL, 0, 0);
    if (account == LB_ERR || account < 0 || account >= AccountCount) {
        Warn(dlg, "Choose the account to export from.");
        SetFocus(GetDlgItem(dlg, IDC_ACCOUNT));
        return;
    }
    // The widest range ValidDate allows, kept for each date field that is left empty.
    int from = DaysFromCivil(1, 1, 1), to = DaysFromCivil(9999, 12, 31);
    if (!DateField(dlg, IDC_FROM, "first", &from) || !DateField(dlg, IDC_TO, "last", &to)) return;
    if (to < from) {
        Warn(dlg, "The last date comes before the first date.");
        SetFocus(GetDlgItem(dlg, IDC_TO));
        return;
    }

    const TOptions options = {Checked(dlg, IDC_TRANSACTIONS), Checked(dlg, IDC_MEMOS), Checked(dlg, IDC_CATEGORIES),
                              Checked(dlg, IDC_SPLITS),       Checked(dlg, IDC_CLEARED),
                              Version == 6 && Checked(dlg, IDC_ADDRESSES)};
    TBuffer qif = {NULL, 0};
    // The extract is complete in memory before the file is created, so the file gets it in a
    // single write.
    WriteQif(&qif, &Accounts[account], from, to, &options);

    // An existing file is replaced. While the handle is open, other programs may open the file for
    // reading but not for writing or deleting.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        char message[MAX_PATH * 3 + 64];
        char narrow[MAX_PATH * 3];
        WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, NULL, NULL);
        snprintf(message, sizeof message, "Cannot create the QIF file %s (error %lu).", narrow, GetLastError());
        Warn(dlg, message);
        free(qif.Data);
        SetFocus(GetDlgItem(dlg, IDC_FILE));
        return;
    }
    DWORD written = 0;
    // A write can succeed and yet store fewer bytes, so the count is compared too.
    const BOOL ok = WriteFile(file, qif.Data, (DWORD)qif.Size, &written, NULL) && written == (DWORD)qif.Size;
    free(qif.Data);
    if (!ok) {
        // The handle must be closed first: it was opened without sharing for deletion, so the
        // half-written file could not be deleted while it is open.
        CloseHandle(file);
        DeleteFileW(path);
        Warn(dlg, "Cannot write the QIF file: the disk may be full.");
        return;
    }
    // The finance program keeps its export file open for a moment after writing it.
    HeldFile = file;
    // From here until the timer fires the dialog cannot be left: Cancel is disabled, and
    // ExportProc ignores commands and closing while HeldFile is set.
    EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
    SetTimer(dlg, 1, HoldMilliseconds, NULL);
}

// Runs the dialog in two states told apart by HeldFile: filling in the fields, and holding the
// written file. WM_TIMER ends the second state and closes the dialog with IDOK.
static INT_PTR CALLBACK ExportProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(dlg, IDC_ACCOUNT);
        for (int i = 0; i < AccountCount; ++i) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)Accounts[i].Name);
        // No account is chosen at first, and the caret rests on the last one, so
        // that a typed letter picks the first account with that letter, the next
        // letter the second, and so on (the list box's own type-ahead).
        SendMessageA(list, LB_SETCURSEL, (WPARAM)-1, 0);
        SendMessageA(list, LB_SETCARETINDEX, (WPARAM)(AccountCount - 1), FALSE);
        SYSTEMTIME now;
        GetLocalTime(&now);
        char from[16];
        // The range starts on January 1 of the current year: "1/1/25" in 2025. ParseTypedDate
        // reads that form back.
        snprintf(from, sizeof from, "1/1/%02d", now.wYear % 100);
        SetDlgItemTextA(dlg, IDC_FROM, from);
        // This relies on the check boxes having consecutive ids in resource.h, from
        // IDC_TRANSACTIONS to IDC_ADDRESSES.
        for (int id = IDC_TRANSACTIONS; id <= IDC_ADDRESSES; ++id) CheckDlgButton(dlg, id, BST_CHECKED);
        if (Version != 6) {
            DestroyWindow(GetDlgItem(dlg, IDC_ADDRESSES));
            // The group loses the height of one check box line.
            HWND group = GetDlgItem(dlg, IDC_INCLUDE);
            RECT r, line = {0, 0, 0, 12};
            // The rectangle comes in screen pixels, while the 12 is in dialog units, so
            // MapDialogRect converts it before the subtraction. Only the size is used; the group
            // keeps its place.
            GetWindowRect(group, &r);
            MapWindowPoints(NULL, dlg, (POINT*)&r, 2);
            MapDialogRect(dlg, &line);
            SetWindowPos(group, NULL, 0, 0, r.right - r.left, r.bottom - r.top - line.bottom,
                         SWP_NOMOVE | SWP_NOZORDER);
        }
        return TRUE; // the dialog manager focuses the first control: the file name
    }
    case WM_COMMAND:
        if (HeldFile != INVALID_HANDLE_VALUE) return TRUE; // writing: nothing else now
        if (LOWORD(wParam) == IDOK) {
            Export(dlg);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_TIMER:
        // A timer repeats until it is killed, and one tick is all that is wanted.
        KillTimer(dlg, 1);
        if (HeldFile != INVALID_HANDLE_VALUE) {
            // The file is released before the dialog closes, and HeldFile is reset so that the
            // next export dialog accepts commands again.
            CloseHandle(HeldFile);
            HeldFile = INVALID_HANDLE_VALUE;
        }
        EndDialog(dlg, IDOK);
        return TRUE;
    case WM_CLOSE:
        // While the file is held, the request to close is swallowed, as the commands are.
        if (HeldFile == INVALID_HANDLE_VALUE) EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// The main window: the register of every account

static HWND RegisterList;

// Adds one line for each account and, below it, one for each transaction. The leading tab indents
// the transactions, and the list box keeps its own copy of the text, so line can be reused.
static void FillRegisterList(void)
{
    char line[512], amount[40];
    for (int i = 0; i < AccountCount; ++i) {
        const TAccount* a = &Accounts[i];
        snprintf(line, sizeof line, "%s (%s)", a->Name, a->Type);
        SendMessageA(RegisterList, LB_ADDSTRING, 0, (LPARAM)line);
        for (int k = 0; k < a->Count; ++k) {
            const TTransaction* t = &a->Transactions[k];
            int y, m, d;
            CivilFromDays(t->Day, &y, &m, &d);
            FormatAmount(t->Cents, amount);
            snprintf(line, sizeof line, "\t%d/%d/%04d\t%s\t%s\t%s\t%s", m, d, y, t->Number, t->Payee, t->Memo, amount);
            SendMessageA(RegisterList, LB_ADDSTRING, 0, (LPARAM)line);
        }
    }
}

static LRESULT CALLBACK MainProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // Created without a size; the WM_SIZE that follows fits it to the window.
        RegisterList = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                                       WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOSEL | LBS_USETABSTOPS |
                                           LBS_NOINTEGRALHEIGHT,
                                       0, 0, 0, 0, wnd, NULL, NULL, NULL);
        SendMessageA(RegisterList, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
        // Five stops for the five tabs in a transaction line: date, number, payee, memo and
        // amount.
        const int stops[] = {16, 72, 104, 220, 320};
        SendMessageA(RegisterList, LB_SETTABSTOPS, 5, (LPARAM)stops);
        FillRegisterList();
        return 0;
    }
    case WM_SIZE:
        MoveWindow(RegisterList, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_EXPORT:
            // The dialog is modal: this returns only after ExportProc has called EndDialog, so
            // there is one export at a time.
            DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_EXPORT), wnd, ExportProc, 0);
            return 0;
        case IDM_EXIT:
            DestroyWindow(wnd);
            return 0;
        case IDM_ABOUT: {
            char text[256];
            snprintf(text, sizeof text, "A stand-in for Quicken, for Pellory's tests.\nMenus and export dialog of version %d.",
                     Version);
            MessageBoxA(wnd, text, Title, MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------

static const char* Option(const char* arg, const char* name)
{
    // Answers the text after the colon, or NULL when the argument is not this option. "/hold:500"
    // and "-HOLD:500" both give "500", and "/title:" gives an empty string, which still counts as
    // found.
    if (arg[0] != '/' && arg[0] != '-') return NULL;
    const size_t n = strlen(name);
    if (_strnicmp(arg + 1, name, n) == 0 && arg[1 + n] == ':') return arg + n + 2;
    return NULL;
}

// Shows the options in a message box and answers 2, the exit code for a wrong command line; other
// failures at the start give 1.
static int Usage(const char* arg)
{
    char text[512];
    snprintf(text, sizeof text,
             "Unknown option \"%s\".\n\nquicken-standin options, all optional:\n"
             "/version:6, /version:5 or /version:4\n/title:TEXT\n/register:FILE\n/hold:MILLISECONDS",
             arg);
    MessageBoxA(NULL, text, "Quicken", MB_OK | MB_ICONSTOP);
    return 2;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    const char* registerPath = NULL;
    const char* title = NULL;
    for (int i = 1; i < __argc; ++i) {
        const char* arg = __argv[i];
        const char* value;
        if ((value = Option(arg, "version"))) {
            if (strcmp(value, "6") && strcmp(value, "5") && strcmp(value, "4")) return Usage(arg);
            Version = atoi(value);
        } else if ((value = Option(arg, "title"))) {
            title = value;
        } else if ((value = Option(arg, "register"))) {
            registerPath = value;
        } else if ((value = Option(arg, "hold"))) {
            char* end;
            const unsigned long ms = strtoul(value, &end, 10);
            // Refuses an empty value, anything after the digits, and more than 600000 ms, which is
            // ten minutes.
            if (!*value || *end || ms > 600000) return Usage(arg);
            HoldMilliseconds = (unsigned)ms;
        } else {
            return Usage(arg);
        }
    }
    // Settled after the loop, because the default title holds the version and /version may come
    // after other options.
    if (title)
        snprintf(Title, sizeof Title, "%s", title);
    else
        snprintf(Title, sizeof Title, "Quicken %d - Stand-in", Version);
    // This must come before the window is created: WM_CREATE fills the list from Accounts.
    if (!LoadRegister(registerPath)) return 1;

    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "QuickenStandinMain";
    RegisterClassA(&wc);
    // Versions 5 and 4 share one menu.
    HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(Version == 6 ? IDM_MENU6 : IDM_MENU5));
    HWND wnd = CreateWindowExA(0, wc.lpszClassName, Title, WS_OVERLAPPEDWINDOW, 40, 40, 720, 420, NULL, menu,
                               instance, NULL);
    if (!wnd) return 1;
    // A request to start hidden is overruled, so the main window is shown in any case.
    ShowWindow(wnd, show == SW_HIDE ? SW_SHOW : show);
    UpdateWindow(wnd);
    SetForegroundWindow(wnd);

    MSG m;
    // GetMessage answers 0 for WM_QUIT and -1 for an error; "> 0" ends the loop on both.
    while (GetMessageA(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // The value given to PostQuitMessage when the main window was destroyed.
    return (int)m.wParam;
}
