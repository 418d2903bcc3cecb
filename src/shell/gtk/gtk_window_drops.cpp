// Files dropped on the window from other programs: the drag is accepted
// only when it carries files, and their paths go to the drop listener.
#include "shell/gtk/gtk_window.h"

namespace ombrel::shell::gtk {

// Takes file drags from other programs through GTK's drag signals: motion offers a copy, the drop
// requests the data, and the data arrives in a later signal, where it becomes local paths. Each
// handler repeats this test instead of keeping state between signals. A drag begun in this program
// has a source widget and is refused, and refused drags go on to the widget's other handlers.
bool GtkShellWindow::externalFileDrag(GtkWidget* widget, GdkDragContext* context) const {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  (void)widget;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uriList) return true;
  return false;
}

gboolean GtkShellWindow::onDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                      gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (!win->externalFileDrag(widget, context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void GtkShellWindow::onDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  // This signal has no return value, so stopping the emission is what keeps later handlers from
  // seeing it.
  if (win->externalFileDrag(widget, context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean GtkShellWindow::onDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (!win->externalFileDrag(widget, context)) return FALSE;
  // Only requests the data; the drag stays open until onDragDataReceived finishes it.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void GtkShellWindow::onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                        guint, guint time, gpointer self) {
  auto* win = static_cast<GtkShellWindow*>(self);
  if (!win->externalFileDrag(widget, context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
      if (path) paths.emplace_back(path.get());
    }
    g_strfreev(uris);
  }
  // Without a single path the drop is reported as failed. FALSE asks the source not to delete its
  // data, as this is a copy.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (!paths.empty() && win->drop_) win->drop_(paths);
}

}  // namespace ombrel::shell::gtk
