// The one process-wide record of the stored settings and the shared run-time
// values, and its file Pellory.dat in the program directory.
#pragma once
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pellory {

using Platform::TDateTime;

// One check type: a name and eighteen millimetre values, in this order.
struct TCheck {
    std::string Name;
    float CheckWidth = 0;
    float CheckHeight = 0;
    float AmountTextVert = 0;
    float PayToVert = 0;
    float DateVert = 0;
    float MonthYearGap = 0;
    float AmountNumVert = 0;
    float SignatureVert = 0;
    float MonthHorz = 0;
    float PayToHorz = 0;
    float AmountTextHorz = 0;
    float AmountNumHorz = 0;
    float MemoHorz = 0;
    float SignatureHorz = 0;
    float LogoVert = 0;
    float LogoHorz = 0;
    float HorzAdjust = 0;
    float VertAdjust = 0;

    static constexpr int ValueCount = 18;
    // Value n (1 to 18) in the order above.
    float& Value(int n);
    float Value(int n) const;
};

// Print criterion codes.
enum : std::uint8_t {
    CriterionToday = 1,
    CriterionDateRange = 2,
    CriterionAfterLast = 4,
    CriterionFromNumber = 8,
    CriterionNumberRange = 16,
    CriterionFromList = 32,
};

inline const char* const NoFileSelected = "No File Selected";
inline const char* const SettingsFileName = "Pellory.dat";

// The longest text the settings file holds.
constexpr std::size_t MaxStoredText = 254;

struct TSettings {
    // Stored, in file order.
    std::int32_t LastCheckNumber = 0;
    std::uint32_t PrintCriteriaSlot = 0; // the whole stored slot; its low byte is the code
    std::int32_t StartNumber = 0;
    std::int32_t RangeStart = 0;
    std::int32_t RangeEnd = 0;
    std::int32_t DimensionUnits = 0;
    std::int32_t CheckTypeIndex = 0;
    std::int32_t ListDaysPrior = 0;
    std::int32_t ListNumbersPrior = 0;
    bool ListByDays = false;
    bool ListByNumbers = false;
    bool PrintHisSignature = false;
    bool PrintHerSignature = false;
    bool PrintLogo = false;
    std::string HisSignatureFile;
    std::string HerSignatureFile;
    std::string LogoFile;
    std::string ProgramDir;
    std::string AccountName;
    bool BypassMainMenu = false;
    bool SkipConfirmations = false;
    std::int32_t AccountIndex = 0;
    std::int32_t QuickenVersion = 0;
    std::int32_t PaperGuide = 0;
    std::uint8_t ReservedSlot = 0;
    bool FourDigitYear = false;
    bool ExtractWithinDays = false;
    std::int32_t ExtractDays = 0;
    TCheck CheckTypes[3];

    // Run-time values, never stored.
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    bool TestPrintMode = false;
    bool FirstRun = false;
    bool PathTooLong = false;

    std::uint8_t PrintCriteria() const { return static_cast<std::uint8_t>(PrintCriteriaSlot & 0xFF); }
    // Sets the code; the slot's other bytes are cleared, as in every file the program creates.
    void SetPrintCriteria(std::uint8_t code) { PrintCriteriaSlot = code; }
};

extern TSettings Settings;

// The settings file's full name in a directory ("/" between them; the root keeps one "/").
std::string SettingsFilePath(const std::string& directory);

// Loads or creates the settings; sets DateFrom and DateTo to today first.
void InitSettings();
// Fills Settings from the file, or sets the defaults and writes a new file.
// When the program directory fails the path-length check, sets PathTooLong and
// ends the program (through the application object) without writing anything.
void LoadSettings();
// Writes Settings to the file in ProgramDir, replacing the previous file whole.
void SaveSettings();
// The same save for a settings record given by its caller.
void SaveSettings(const TSettings& settings);
// The save of a raised LastCheckNumber, at once, so that a crash or a power cut
// later in the run cannot have the check printed again. A failure is shown by
// the error report and answers False.
bool SaveSettingsReported(const TSettings& settings);
// Shows the path-length warning when a component of the directory is longer
// than 8 characters, or the directory longer than the settings file can hold
// (254 characters); answers True when it did.
bool CheckPathLength(const std::string& directory);

// The file's bytes for the given settings, fields 1 to 50 in order.
std::vector<std::uint8_t> SerializeSettings(const TSettings& settings);
// Reads fields 1 to 50 from the file into settings, field by field; raises
// EInOutError at the field where the file ends or is damaged, the earlier
// fields keeping the file's values and the later ones what they held.
void ReadSettingsFile(const std::string& path, TSettings& settings);
// Every stored field set to its default.
void SetDefaultSettings(TSettings& settings);


} // namespace Pellory
