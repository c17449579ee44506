// A CUPS scheduler of the test's own: its configuration, spool and socket in
// a temporary folder, so that tests never meet the system's scheduler or each
// other; a cups-pdf queue whose PDFs land in that folder too. Stopped by its
// process id when the object ends.
#pragma once
#include <map>
#include <string>

namespace PelloryTest {

class TPrivateCups {
public:
    // Starts cupsd and waits until it answers; Error() says why when it could not.
    TPrivateCups();
    ~TPrivateCups();
    TPrivateCups(const TPrivateCups&) = delete;
    TPrivateCups& operator=(const TPrivateCups&) = delete;

    bool Running() const { return pid_ > 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    // The scheduler's socket: the value of CUPS_SERVER for its clients.
    const std::string& Socket() const { return socket_; }
    // Points this process's CUPS clients (and the commands it runs) at the scheduler.
    void UseFromThisProcess() const;

    // Adds a cups-pdf queue with an envelope feeder (InputSlot Envelope) and
    // the DL and #10 envelopes; answers False (with Error) when it fails.
    bool AddPdfQueue(const std::string& name);
    // Adds a queue whose printer takes seconds and then prints through cups-pdf
    // (outcome "ok") or fails as a backend does: "fail" (exit code 1, with the
    // queue's printer-error-policy), "stop" (4, stops the queue), "cancel" (5).
    bool AddTestQueue(const std::string& name, const std::string& outcome, int seconds,
                      const std::string& errorPolicy = {});
    // Where the queue's PDFs appear.
    const std::string& OutputFolder() const { return output_; }
    // Waits until the job is completed and its PDF is written; answers the PDF's path, or empty.
    std::string WaitForOutput(int jobId, double seconds = 30);
    // The document of a job as the scheduler received it (it keeps the files of its jobs).
    std::string DocumentFile(int jobId) const;
    // The job's attributes as the scheduler keeps them (name to value text).
    std::map<std::string, std::string> JobAttributes(const std::string& queue, int jobId);
    // Runs a CUPS command against this scheduler and answers its output.
    std::string Client(const std::string& command, int* exitCode = nullptr) const;

private:
    std::string dir_, socket_, output_, instance_, instanceConf_, error_;
    int pid_ = -1;
};

} // namespace PelloryTest
