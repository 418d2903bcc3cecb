// Printing the window's page: to a PDF file through WebKit's print
// operation and GTK's "Print to File" printer, and to paper through the
// page's own window.print(), which opens the system's print dialog.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "common/fd.h"
#include "shell/gtk/gobject.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

constexpr const char* kPrefix = "ovato: printing to PDF: ";

Error printError(const std::string& what) { return Error::message(kPrefix + what); }

// One print to a file, shared by the waiting caller and the signal
// handlers on the UI thread.
struct PdfJob {
  std::promise<Status> done;
  std::string failure;  // the engine's error, when it reported one
  GObjectPtr<WebKitPrintOperation> operation;
};

void onPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* job = static_cast<PdfJob*>(data);
  job->failure = error && error->message ? error->message : "unknown error";
}

// WebKit emits "finished" after every print, failed or not; the job ends here.
void onPrintFinished(WebKitPrintOperation*, gpointer data) {
  auto* job = static_cast<PdfJob*>(data);
  // The handlers belong to this job alone; the operation goes with it.
  g_signal_handlers_disconnect_by_data(job->operation.get(), job);
  auto operation = std::move(job->operation);
  if (job->failure.empty()) {
    job->done.set_value(Status());
  } else {
    job->done.set_value(std::unexpected(printError(job->failure)));
  }
  delete job;
}

// GTK's file printer is named in the toolkit's own translation, and the
// engine finds the printer by that name.
const char* filePrinterName() { return g_dgettext("gtk30", "Print to File"); }

// Reads the whole file into one string of its exact size.
Result<std::string> readOutput(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return fail(printError(std::string("no output: ") + systemText(errno)));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(printError(systemText(errno)));
  std::string bytes(size_t(st.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(printError(systemText(errno)));
    if (got == 0) break;
    done += size_t(got);
  }
  bytes.resize(done);
  return bytes;
}

// A folder only this user can enter, removed with its one file.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string path = std::string(g_get_tmp_dir()) + "/ombrel-print-XXXXXX";
    if (g_mkdtemp_full(path.data(), 0700)) path_ = path;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    ::unlink(file().c_str());
    ::rmdir(path_.c_str());
  }
  bool ok() const { return !path_.empty(); }
  std::string file() const { return path_ + "/page.pdf"; }

 private:
  std::string path_;
};

}  // namespace

Result<std::string> GtkShellWindow::printToPDF(const PdfPrintOptions& options) {
  // The engine prints while the UI thread runs its loop; waiting there
  // would stop the very loop the print needs.
  if (onUiThread()) return fail(printError("cannot wait for the print on the UI thread"));
  PrivateFolder folder;
  if (!folder.ok()) return fail(printError(std::string("no private folder: ") + systemText(errno)));
  GCharPtr uri(g_filename_to_uri(folder.file().c_str(), nullptr, nullptr));
  if (!uri) return fail(printError("no file address for the output"));

  auto* job = new PdfJob;
  std::future<Status> done = job->done.get_future();
  // The window may be gone by the time the loop runs this; it then answers
  // the waiting caller instead of touching the view.
  postToUi([weak = weak_from_this(), job, options, uri = std::string(uri.get())] {
    auto self = weak.lock();
    if (!self || self->destroyed_) {
      job->done.set_value(std::unexpected(printError("the window is closed")));
      delete job;
      return;
    }
    auto settings = adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), filePrinterName());
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.c_str());
    const GtkPageOrientation orientation =
        options.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT;
    gtk_print_settings_set_orientation(settings.get(), orientation);

    GtkPaperSize* paper =
        gtk_paper_size_new_custom("ombrel-paper", "A4", options.paperWidth, options.paperHeight, GTK_UNIT_INCH);
    gtk_print_settings_set_paper_size(settings.get(), paper);
    auto setup = adopt(gtk_page_setup_new());
    gtk_page_setup_set_paper_size(setup.get(), paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(setup.get(), orientation);
    gtk_page_setup_set_top_margin(setup.get(), options.marginTop, GTK_UNIT_INCH);
    gtk_page_setup_set_right_margin(setup.get(), options.marginRight, GTK_UNIT_INCH);
    gtk_page_setup_set_bottom_margin(setup.get(), options.marginBottom, GTK_UNIT_INCH);
    gtk_page_setup_set_left_margin(setup.get(), options.marginLeft, GTK_UNIT_INCH);

    // The engine lays the page out on the paper of the page setup; the
    // page's own @page size is not consulted.
    webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(self->view_), options.printBackgrounds);
    job->operation = adopt(webkit_print_operation_new(self->view_));
    webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
    webkit_print_operation_set_page_setup(job->operation.get(), setup.get());
    g_signal_connect(job->operation.get(), "failed", G_CALLBACK(onPrintFailed), job);
    g_signal_connect(job->operation.get(), "finished", G_CALLBACK(onPrintFinished), job);
    webkit_print_operation_print(job->operation.get());
  });

  TRY(done.get());
  Result<std::string> bytes = readOutput(folder.file());
  if (bytes && bytes->empty()) return fail(printError("the engine wrote nothing"));
  return bytes;
}

void GtkShellWindow::runScript(const std::string& script) {
  postHere([script](GtkShellWindow& self) {
    webkit_web_view_evaluate_javascript(self.view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

}  // namespace ombrel::shell::gtk
