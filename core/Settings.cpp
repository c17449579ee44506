#include "Settings.h"

#include "platform/Codepage.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Services.h"

#include <cstring>

namespace Pellory {

TSettings Settings;

float& TCheck::Value(int n)
{
    float* values[ValueCount] = {&CheckWidth,    &CheckHeight,    &AmountTextVert, &PayToVert,     &DateVert,
                                 &MonthYearGap,  &AmountNumVert,  &SignatureVert,  &MonthHorz,     &PayToHorz,
                                 &AmountTextHorz, &AmountNumHorz, &MemoHorz,       &SignatureHorz, &LogoVert,
                                 &LogoHorz,      &HorzAdjust,     &VertAdjust};
    return *values[n - 1];
}

float TCheck::Value(int n) const { return const_cast<TCheck*>(this)->Value(n); }


std::string SettingsFilePath(const std::string& directory)
{
    if (!directory.empty() && directory.back() == '/') return directory + SettingsFileName;
    return directory + "/" + SettingsFileName;
}

// ---- writing ----

namespace {

class TWriter {
public:
    void Int32(std::int32_t v) { UInt32(static_cast<std::uint32_t>(v)); }
    void UInt32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Byte4(std::uint8_t v) { UInt32(v); }
    void Bool(bool v) { Byte4(v ? 1 : 0); }
    void Single(float v)
    {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        UInt32(bits);
    }
    void Text(const std::string& s)
    {
        Int32(static_cast<std::int32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    std::vector<std::uint8_t> bytes;
};

class TReader {
public:
    // Only a regular file is read: a named pipe or a device of that name would
    // hold the start up or feed it endless bytes.
    explicit TReader(const std::string& path) : file(path, Platform::TReadFile::RegularOnly) {}
    std::uint32_t UInt32()
    {
        std::uint8_t b[4];
        file.ReadExact(b, 4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::int32_t Int32() { return static_cast<std::int32_t>(UInt32()); }
    std::uint8_t Byte4() { return static_cast<std::uint8_t>(UInt32() & 0xFF); }
    bool Bool() { return Byte4() != 0; }
    float Single()
    {
        const std::uint32_t bits = UInt32();
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string Text()
    {
        const std::int32_t length = Int32();
        // A length the file could never hold means the file is damaged: nothing
        // beyond the text buffer is read, and the report says which file it is.
        if (length < 0 || static_cast<std::size_t>(length) > MaxStoredText)
            throw Platform::EInOutError(Platform::IoInvalidData,
                                        "The settings file " + Platform::DisplayPath(file.Path()) + " is damaged");
        char buffer[MaxStoredText + 1];
        file.ReadExact(buffer, static_cast<std::size_t>(length) + 1);
        // The text ends at its first zero byte, and never after its stored length:
        // the byte after it is read but is not part of the text, whatever it holds.
        return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(length)));
    }

private:
    Platform::TReadFile file;
};

} // namespace

std::vector<std::uint8_t> SerializeSettings(const TSettings& s)
{
    TWriter w;
    w.Int32(s.LastCheckNumber);
    w.UInt32(s.PrintCriteriaSlot);
    w.Int32(s.StartNumber);
    w.Int32(s.RangeStart);
    w.Int32(s.RangeEnd);
    w.Int32(s.DimensionUnits);
    w.Int32(s.CheckTypeIndex);
    w.Int32(s.ListDaysPrior);
    w.Int32(s.ListNumbersPrior);
    w.Bool(s.ListByDays);
    w.Bool(s.ListByNumbers);
    w.Bool(s.PrintHisSignature);
    w.Bool(s.PrintHerSignature);
    w.Bool(s.PrintLogo);
    w.Text(s.HisSignatureFile);
    w.Text(s.HerSignatureFile);
    w.Text(s.LogoFile);
    w.Text(s.ProgramDir);
    w.Text(s.AccountName);
    w.Bool(s.BypassMainMenu);
    w.Bool(s.SkipConfirmations);
    w.Int32(s.AccountIndex);
    w.Int32(s.QuickenVersion);
    w.Int32(s.PaperGuide);
    w.Byte4(s.ReservedSlot);
    w.Bool(s.FourDigitYear);
    w.Bool(s.ExtractWithinDays);
    w.Int32(s.ExtractDays);
    w.Single(s.CheckTypes[0].HorzAdjust);
    w.Single(s.CheckTypes[0].VertAdjust);
    w.Single(s.CheckTypes[1].HorzAdjust);
    w.Single(s.CheckTypes[1].VertAdjust);
    for (int n = 1; n <= TCheck::ValueCount; ++n) w.Single(s.CheckTypes[2].Value(n));
    return w.bytes;
}

void ReadSettingsFile(const std::string& path, TSettings& s)
{
    TReader r(path);
    s.LastCheckNumber = r.Int32();
    s.PrintCriteriaSlot = r.UInt32();
    s.StartNumber = r.Int32();
    s.RangeStart = r.Int32();
    s.RangeEnd = r.Int32();
    s.DimensionUnits = r.Int32();
    s.CheckTypeIndex = r.Int32();
    s.ListDaysPrior = r.Int32();
    s.ListNumbersPrior = r.Int32();
    s.ListByDays = r.Bool();
    s.ListByNumbers = r.Bool();
    s.PrintHisSignature = r.Bool();
    s.PrintHerSignature = r.Bool();
    s.PrintLogo = r.Bool();
    s.HisSignatureFile = r.Text();
    s.HerSignatureFile = r.Text();
    s.LogoFile = r.Text();
    s.ProgramDir = r.Text();
    s.AccountName = r.Text();
    s.BypassMainMenu = r.Bool();
    s.SkipConfirmations = r.Bool();
    s.AccountIndex = r.Int32();
    s.QuickenVersion = r.Int32();
    s.PaperGuide = r.Int32();
    s.ReservedSlot = r.Byte4();
    s.FourDigitYear = r.Bool();
    s.ExtractWithinDays = r.Bool();
    s.ExtractDays = r.Int32();
    s.CheckTypes[0].HorzAdjust = r.Single();
    s.CheckTypes[0].VertAdjust = r.Single();
    s.CheckTypes[1].HorzAdjust = r.Single();
    s.CheckTypes[1].VertAdjust = r.Single();
    for (int n = 1; n <= TCheck::ValueCount; ++n) s.CheckTypes[2].Value(n) = r.Single();
}

void SetDefaultSettings(TSettings& s)
{
    s.LastCheckNumber = 101;
    s.SetPrintCriteria(CriterionToday);
    s.StartNumber = s.LastCheckNumber + 1;
    s.RangeStart = s.LastCheckNumber + 1;
    s.RangeEnd = s.LastCheckNumber + 1;
    s.DimensionUnits = 0;
    s.CheckTypeIndex = 0;
    s.ListDaysPrior = 10;
    s.ListNumbersPrior = 15;
    s.ListByDays = true;
    s.ListByNumbers = true;
    s.PrintHisSignature = false;
    s.PrintHerSignature = false;
    s.PrintLogo = false;
    s.HisSignatureFile = NoFileSelected;
    s.HerSignatureFile = NoFileSelected;
    s.LogoFile = NoFileSelected;
    s.AccountName = "Checking";
    s.BypassMainMenu = false;
    s.SkipConfirmations = false;
    s.AccountIndex = 1;
    s.QuickenVersion = 0;
    s.PaperGuide = 0;
    s.ReservedSlot = 0;
    s.FourDigitYear = false;
    s.ExtractWithinDays = false;
    s.ExtractDays = 30;
    for (int i = 0; i < 2; ++i) {
        s.CheckTypes[i].HorzAdjust = 0.0f;
        s.CheckTypes[i].VertAdjust = 0.0f;
    }
    // The Custom values are left as they are.
}

void InitSettings()
{
    Settings.DateFrom = Platform::Date();
    Settings.DateTo = Settings.DateFrom;
    Settings.TestPrintMode = false;
    LoadSettings();
}

void LoadSettings()
{
    Settings.ProgramDir = Platform::ExecutableDirectory();
    Settings.FirstRun = false;
    Settings.PathTooLong = false;
    const std::string name = SettingsFilePath(Settings.ProgramDir);
    // Saves that a crash cut short may have left temporary files beside the file.
    Platform::RemoveReplaceLeftovers(name);
    if (Platform::FileExists(name)) {
        // From here on the program works in the directory stored in the file.
        // An empty one (a file of zeros there) would be the root: the program
        // stays in its own directory then, whether the rest loads or not.
        const std::string own = Settings.ProgramDir;
        try {
            ReadSettingsFile(name, Settings);
        } catch (...) {
            if (Settings.ProgramDir.empty()) Settings.ProgramDir = own;
            throw;
        }
        if (Settings.ProgramDir.empty()) Settings.ProgramDir = own;
        if (const std::string stored = SettingsFilePath(Settings.ProgramDir); stored != name)
            Platform::RemoveReplaceLeftovers(stored);
        return;
    }
    if (CheckPathLength(Settings.ProgramDir)) {
        Settings.PathTooLong = true;
        if (Platform::Services().App) Platform::Services().App->Terminate();
        return;
    }
    Settings.FirstRun = true;
    SetDefaultSettings(Settings);
    Settings.ProgramDir = Platform::ExecutableDirectory();
    SaveSettings();
}

void SaveSettings() { SaveSettings(Settings); }

void SaveSettings(const TSettings& settings)
{
    Platform::ReplaceFile(SettingsFilePath(settings.ProgramDir), SerializeSettings(settings));
}

bool SaveSettingsReported(const TSettings& settings)
{
    try {
        SaveSettings(settings);
        return true;
    } catch (...) {
        Platform::HandleException(std::current_exception());
        return false;
    }
}

bool CheckPathLength(const std::string& directory)
{
    // The settings file holds a directory of at most 254 characters: a longer
    // one would be saved at the first start and refused as damaged at every later one.
    if (directory.size() > MaxStoredText) {
        Platform::MessageDlg("To be compatible with older versions of Quicken\xAE, the path length for \r"
                             "Pellory should not be longer than 254 characters:\r\r" +
                                 Platform::DisplayPath(directory) + "/",
                             Platform::TMsgDlgType::Error, Platform::mbOK);
        return true;
    }
    int counter = 1;
    for (std::size_t i = 1; i < directory.size(); ++i) {
        if (directory[i] == '/') counter = 0;
        if (counter > 8) {
            Platform::MessageDlg("To be compatible with older versions of Quicken\xAE, the path length for \r"
                                 "Pellory should not contain any paths greater than 8 characters:\r\r" +
                                     Platform::DisplayPath(directory) + "/",
                                 Platform::TMsgDlgType::Error, Platform::mbOK);
            return true;
        }
        ++counter;
    }
    return false;
}

} // namespace Pellory
