/*
 * Lets the viewer choose how the program's window opens, in a modal GTK dialog. The modes SDL
 * lists for display 0 and the caller's record go into a LauncherForm; the widgets are filled from
 * that form, and a signal handler keeps the two linked check boxes in step while the dialog runs.
 * On Run the widgets are read back into the form and the form writes the record; other responses
 * leave the record untouched. SDL's video is released before a widget is built, and the dialog's
 * removal is flushed before the result is returned.
 */
#include "player/LauncherDialog.h"

#include <SDL.h>
#include <gtk/gtk.h>

#include "platform/RendererSDL.h"

// The production's picture (examples/launcher.png), built into the program.
extern const unsigned char launcherPicture[];
extern const unsigned long launcherPicture_size;

namespace {

constexpr int kResponseRun = 1;
constexpr int kResponseCancel = 2;

// The signal handler gets this by pointer, so it and the form it points to must outlive the
// dialog. Both are locals of showLauncherDialog, which destroys the dialog before it returns.
struct Controls {
    LauncherForm* form = nullptr;
    GtkWidget* resolution = nullptr;
    GtkWidget* fullscreen = nullptr;
    GtkWidget* alwaysOnTop = nullptr;
    GtkWidget* verticalSync = nullptr;
    GtkWidget* multisampling = nullptr;
};

// A picture that fails to decode gives an empty image, so the caller has a widget to pack either
// way.
GtkWidget* picture() {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GtkWidget* image = nullptr;
    if (loader && gdk_pixbuf_loader_write(loader, launcherPicture, launcherPicture_size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            image = gtk_image_new_from_pixbuf(pixbuf);
    }
    // The loader owns the pixbuf and the image widget takes its own reference, so letting the
    // loader go here leaves the picture intact.
    if (loader)
        g_object_unref(loader);
    return image ? image : gtk_image_new();
}

void addRow(GtkGrid* grid, int row, const char* text, GtkWidget* control) {
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    gtk_grid_attach(grid, label, 0, row, 1, 1);
    gtk_widget_set_halign(control, GTK_ALIGN_START);
    gtk_grid_attach(grid, control, 1, row, 1, 1);
}

// One direction only, form to widget. The sensitivity goes along with the tick, since
// setFullscreen changes both.
void showAlwaysOnTop(const Controls& c) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.alwaysOnTop), c.form->alwaysOnTop);
    gtk_widget_set_sensitive(c.alwaysOnTop, c.form->alwaysOnTopEnabled);
}

void onFullscreenToggled(GtkToggleButton* button, gpointer data) {
    const Controls& c = *static_cast<Controls*>(data);
    // The form clears its own "Always on top", but readControls later takes the value from the
    // widget. Without the refresh that follows, a tick made before going fullscreen would still
    // reach the record.
    c.form->setFullscreen(gtk_toggle_button_get_active(button));
    showAlwaysOnTop(c);
}

// The controls' state into the form, as Run reads it.
void readControls(const Controls& c) {
    LauncherForm& form = *c.form;
    // With no item selected GTK returns -1, which apply takes as "keep the record's size".
    form.selectedResolution = gtk_combo_box_get_active(GTK_COMBO_BOX(c.resolution));
    form.fullscreen = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.fullscreen));
    form.alwaysOnTop = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.alwaysOnTop));
    form.verticalSync = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.verticalSync));
    // Text typed into the box selects no item.
    form.selectedSamples = gtk_combo_box_get_active(GTK_COMBO_BOX(c.multisampling));
}

// Lets GTK finish what is queued (the dialog's unmapping) and waits until the X
// server has done it, so that no trace of the dialog is left when the demo's
// window opens.
void flushDisplay() {
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
}

} // namespace

// SDL counts initialisations per subsystem, so the init and quit here balance and leave another
// user of SDL's video undisturbed.
std::vector<DisplayMode> listDisplayModes() {
    std::vector<DisplayMode> modes;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return modes;
    // A failed count is negative: the loop is then skipped, the quit still runs and the list comes
    // back empty.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count && static_cast<int>(modes.size()) < LauncherForm::kMaxModes; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            break;
        // The form compares depths for equality, so the depth has to be counted the renderer's way
        // here or matching modes would be dropped.
        modes.push_back({mode.w, mode.h, Rend::RendererSDL::displayModeColorBits(mode.format)});
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return modes;
}

int showLauncherDialog(LauncherSettings& settings) {
    // Numbers are read and written in the C locale throughout: GTK must not
    // take the user's.
    gtk_disable_setlocale();
    // The check variant returns false without a display, where gtk_init would end the process. The
    // locale call above only works before this one.
    if (!gtk_init_check(nullptr, nullptr))
        return kLauncherNotShown;

    LauncherForm form(settings, listDisplayModes());
    Controls c;
    c.form = &form;

    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Quillmere");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(body), 8);
    gtk_box_pack_start(GTK_BOX(body), picture(), FALSE, FALSE, 0);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);

    c.resolution = gtk_combo_box_text_new();
    for (const std::string& item : form.resolutionItems)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c.resolution), item.c_str());
    // An index of -1 leaves the box blank, as when the record's size is not among the modes.
    gtk_combo_box_set_active(GTK_COMBO_BOX(c.resolution), form.selectedResolution);
    addRow(GTK_GRID(grid), 0, "Resolution:", c.resolution);

    c.fullscreen = gtk_check_button_new();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.fullscreen), form.fullscreen);
    addRow(GTK_GRID(grid), 1, "Fullscreen:", c.fullscreen);

    c.alwaysOnTop = gtk_check_button_new();
    showAlwaysOnTop(c);
    addRow(GTK_GRID(grid), 2, "Always on top:", c.alwaysOnTop);

    c.verticalSync = gtk_check_button_new();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.verticalSync), form.verticalSync);
    addRow(GTK_GRID(grid), 3, "Vertical sync:", c.verticalSync);

    c.multisampling = gtk_combo_box_text_new_with_entry();
    gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c.multisampling))), 4);
    for (const std::string& item : form.sampleItems)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c.multisampling), item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(c.multisampling), form.selectedSamples);
    addRow(GTK_GRID(grid), 4, "Multisampling:", c.multisampling);

    // Connected after the initial state is set, so only the viewer's clicks run it.
    g_signal_connect(c.fullscreen, "toggled", G_CALLBACK(onFullscreenToggled), &c);

    gtk_box_pack_start(GTK_BOX(body), grid, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), body, TRUE, TRUE, 0);

    GtkWidget* run = gtk_dialog_add_button(GTK_DIALOG(dialog), "Run", kResponseRun);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", kResponseCancel);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseRun);

    gtk_widget_show_all(dialog);
    // Return runs: "Run" holds the focus from the start.
    gtk_widget_grab_focus(run);
    // Blocks in a nested main loop, where the toggle handler runs. The dialog still exists
    // afterwards, so its widgets can be read until the destroy below.
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Escape and the close box end the dialog with other responses: all cancel.
    int result = kLauncherCancel;
    if (response == kResponseRun) {
        readControls(c);
        form.apply(settings);
        result = kLauncherRun;
    }
    gtk_widget_destroy(dialog);
    flushDisplay();
    return result;
}
