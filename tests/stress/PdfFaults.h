// Fault injection for the printer's PDF jobs: jobs cut short by a file size
// limit at many offsets, jobs on a small tmpfs that fills up, jobs killed at
// random moments. After each series the folder must hold only whole PDF files
// under final names, and (but for the kills) nothing else.
#pragma once
#include "SaveFaults.h"

#include <string>

namespace PelloryStress {

// What a folder of PDF jobs holds.
struct TChecksFolder {
    int Whole = 0;        // final names (*.pdf, not hidden) of whole PDF files
    int Cut = 0;          // final names of files that are not whole PDFs
    int Other = 0;        // any other entry: temporary files of jobs
    std::string FirstCut, FirstOther;
};
// Where the printer puts the PDF jobs of a program directory.
std::string ChecksFolder(const std::string& programDir);
// A whole PDF: "%PDF-" first, "%%EOF" at its end, and pdfinfo reads it.
bool IsWholePdf(const std::string& path);
TChecksFolder InspectChecksFolder(const std::string& programDir);

// Each series runs pellory_pdfjob with programDir as the program directory;
// the jobs go into its Checks folder.
// Runs pellory_pdfjob DIR --every step: a job with no limit, then one at
// each limit below its size. Tried: the jobs; Injected: the limited ones below
// the size; Reported: those that failed; Intact: jobs after which the folder was
// as it must be; WholeNew: the whole files at the end; Noted: jobs limited to one
// byte less than the file that went through with a whole PDF (the last line end lost).
TFaultCounts PdfAtFileSizeLimits(const std::string& pdfJobTool, const std::string& programDir, int step);

// Jobs into a tmpfs of a few jobs' size mounted on the Checks folder until two fail for the
// disk full. Sets why (and answers nothing) when the file system cannot be mounted.
TFaultCounts PdfOnFullFileSystem(const std::string& pdfJobTool, const std::string& programDir, std::string& why);

// A process printing jobs one after another, killed with SIGKILL at random
// moments. Intact: kills after which no final name held a cut file;
// LeftAfterFault: kills that left a temporary file of the job.
TFaultCounts PdfKilledAtRandomMoments(const std::string& pdfJobTool, const std::string& programDir, int kills,
                                      unsigned seed);

// Every series with the long counts, one line each; answers whether all were clean.
bool RunPdfFaults(const std::string& pdfJobTool, int kills);

} // namespace PelloryStress
