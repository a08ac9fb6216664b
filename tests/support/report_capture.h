#pragma once
// The messages the code under test reports while in scope, kept apart by
// stream instead of being written out. The sink found at the start is put
// back at the end.
#include "report/report.h"

#include <string>

namespace sylvo_test {

class ReportCapture {
public:
    ReportCapture()
    {
        previous_ = Report_sink_get(&previous_user_);
        Report_sink_set(keep, this);
    }
    ~ReportCapture() { Report_sink_set(previous_, previous_user_); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    // Both streams in the order reported.
    const std::string& all() const { return all_; }

private:
    static void keep(ReportStream stream, const char* text, void* user)
    {
        auto* self = static_cast<ReportCapture*>(user);
        (stream == REPORT_ERR ? self->err_ : self->out_) += text;
        self->all_ += text;
    }
    ReportSink previous_ = nullptr;
    void* previous_user_ = nullptr;
    std::string out_, err_, all_;
};

} // namespace sylvo_test
