// The native dialogs: message dialogs and file choosers parented to the
// window, run on the UI thread while the asking thread waits.
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/ui_thread.h"

namespace ombrel::shell::gtk {
namespace {

// Gives null for a null window, for a window of another kind (the cast fails) and for one already
// destroyed; the dialog then opens without a parent. It is called inside the work handed to
// runOnUi, so the destroyed check comes right before the pointer is used.
GtkWindow* parentOf(Window* window) {
  auto* gtkWindow = dynamic_cast<GtkShellWindow*>(window);
  return gtkWindow && !gtkWindow->destroyed() ? GTK_WINDOW(gtkWindow->gtkWindow()) : nullptr;
}

GtkMessageType messageType(MessageType type) {
  switch (type) {
    case MessageType::Warning: return GTK_MESSAGE_WARNING;
    case MessageType::Error: return GTK_MESSAGE_ERROR;
    case MessageType::Question: return GTK_MESSAGE_QUESTION;
    // Info leaves the switch for the return below it, which also catches a value outside the enum.
    case MessageType::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

void addFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    // The new filter has a floating reference that the chooser takes over when it is added below,
    // so it must not be unreferenced here.
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // File names are matched without regard to case.
      std::string pattern = "*.";
      // Each ASCII letter becomes a two-letter set and other bytes are copied as they are: "mp3"
      // gives "*.[mM][pP]3". Non-ASCII letters therefore match only in the case given.
      for (char c : extension) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);
  }
}

// Takes ownership of a string allocated by GLib: copies it, then frees it. Null becomes an empty
// string, and g_free accepts null.
std::string takePath(gchar* path) {
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

}  // namespace

Result<std::optional<int>> GtkShell::message(Window* parent, const MessageDialog& dialog) {
  return runOnUi([&]() -> Result<std::optional<int>> {
    // The text goes in as an argument to "%s", so a percent sign in a message is shown and not
    // read as a format. The same holds for the detail text.
    GtkWidget* widget = gtk_message_dialog_new(
        parentOf(parent), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        messageType(dialog.type), GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    if (!dialog.detail.empty())
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", dialog.detail.c_str());
    // The response id of a button is its index, so the second of two buttons answers 1. GTK's own
    // responses are negative and cannot be mistaken for a button.
    for (size_t i = 0; i < dialog.buttons.size(); ++i)
      gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons[i].c_str(), static_cast<int>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(widget), dialog.defaultButton);
    int response = gtk_dialog_run(GTK_DIALOG(widget));
    gtk_widget_destroy(widget);
    // Closing the dialog without a button gives a negative response, such as
    // GTK_RESPONSE_DELETE_EVENT (-4). That is reported as no choice, not as an error.
    if (response < 0) return std::optional<int>();
    return std::optional<int>(response);
  });
}

// Cancelling gives an empty list, not an error.
Result<std::vector<std::string>> GtkShell::openFiles(Window* parent, const OpenDialog& dialog) {
  return runOnUi([&]() -> Result<std::vector<std::string>> {
    GtkFileChooserAction action =
        dialog.chooseFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    // The native chooser comes with a full reference, which adopt takes over and drops when the
    // lambda returns. A null label keeps GTK's own button text.
    auto chooser =
        adopt(gtk_file_chooser_native_new(dialog.title.c_str(), parentOf(parent), action,
                                          dialog.buttonLabel.empty() ? nullptr : dialog.buttonLabel.c_str(), nullptr));
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_select_multiple(files, dialog.multiple);
    gtk_file_chooser_set_show_hidden(files, FALSE);
    gtk_file_chooser_set_create_folders(files, FALSE);
    gtk_file_chooser_set_local_only(files, TRUE);
    if (!dialog.defaultFolder.empty()) gtk_file_chooser_set_current_folder(files, dialog.defaultFolder.c_str());
    addFilters(files, dialog.filters);
    std::vector<std::string> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(files);
      // takePath frees each name, so only the list's links remain for g_slist_free.
      for (GSList* item = names; item; item = item->next) chosen.push_back(takePath(static_cast<gchar*>(item->data)));
      g_slist_free(names);
    }
    return chosen;
  });
}

Result<std::optional<std::string>> GtkShell::saveFile(Window* parent, const SaveDialog& dialog) {
  return runOnUi([&]() -> Result<std::optional<std::string>> {
    auto chooser =
        adopt(gtk_file_chooser_native_new(dialog.title.c_str(), parentOf(parent), GTK_FILE_CHOOSER_ACTION_SAVE,
                                          dialog.buttonLabel.empty() ? nullptr : dialog.buttonLabel.c_str(), nullptr));
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
    // As in every save dialog, choosing a name that exists asks before replacing it.
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    gtk_file_chooser_set_local_only(files, TRUE);
    if (!dialog.defaultFolder.empty()) gtk_file_chooser_set_current_folder(files, dialog.defaultFolder.c_str());
    // This only fills in the name field, so the file need not exist.
    if (!dialog.defaultName.empty()) gtk_file_chooser_set_current_name(files, dialog.defaultName.c_str());
    addFilters(files, dialog.filters);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT)
      return std::optional<std::string>();
    std::string path = takePath(gtk_file_chooser_get_filename(files));
    // An accepted dialog can still have no file name; takePath makes that empty, and it counts as
    // cancelled, so callers never get an empty path.
    if (path.empty()) return std::optional<std::string>();
    return std::optional<std::string>(path);
  });
}

}  // namespace ombrel::shell::gtk
