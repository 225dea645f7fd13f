// sheet.png: the runs' pictures in a labelled grid, drawn with Cairo, the
// labels set in DejaVu Sans through FreeType.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/replace.h"
#include "zorvik-sweep/sweep.h"

namespace {

const char *const kFontFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

// The two faces (regular, bold), loaded once per process and kept: Cairo
// caches faces beyond any one drawing. Without the font files, Cairo's own
// choice of a sans-serif face.
cairo_font_face_t *face(bool bold) {
    static cairo_font_face_t *faces[2] = {nullptr, nullptr};
    static FT_Library library = nullptr;
    const int k = bold ? 1 : 0;
    if (faces[k] != nullptr) return faces[k];
    if (library == nullptr && FT_Init_FreeType(&library) != 0) library = nullptr;
    FT_Face ft = nullptr;
    if (library != nullptr && FT_New_Face(library, kFontFiles[k], 0, &ft) == 0) {
        faces[k] = cairo_ft_font_face_create_for_ft_face(ft, 0);
    } else {
        faces[k] = cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                              bold ? CAIRO_FONT_WEIGHT_BOLD
                                                   : CAIRO_FONT_WEIGHT_NORMAL);
    }
    return faces[k];
}

void font(cairo_t *cr, bool bold, double size) {
    cairo_set_font_face(cr, face(bold));
    cairo_set_font_size(cr, size);
}

double textWidth(cairo_t *cr, const std::string &text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

// Text with its baseline at y, starting at x (align 0), centred on x (0.5) or
// ending at x (1).
void text(cairo_t *cr, const std::string &s, double x, double y, double align = 0) {
    cairo_move_to(cr, x - align * textWidth(cr, s), y);
    cairo_show_text(cr, s.c_str());
}

std::string fixed(const char *format, double value) {
    char s[64];
    std::snprintf(s, sizeof s, format, value);
    return s;
}

// The mesh's file name without its folders.
std::string baseName(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool drawSheet(const std::string &folder, const SweepOptions &o, const float base[5],
               const std::vector<RunSettings> &runs, const std::vector<RunResult> &results) {
    int tileW = 200, tileH = 200;
    std::sscanf(o.size.c_str(), "%dx%d", &tileW, &tileH);
    const int cols = o.vary[0].count;
    const int rows = o.vary.size() > 1 ? o.vary[1].count : 1;
    const char *colName = kParamNames[o.vary[0].param];
    const char *rowName = o.vary.size() > 1 ? kParamNames[o.vary[1].param] : nullptr;

    // Title: the mesh, the steps and the parameters that stay fixed.
    std::string heading = baseName(o.mesh) + ", " + std::to_string(o.steps) + " steps";
    for (int k = 0; k < 5; ++k) {
        bool varied = false;
        for (const Vary &v : o.vary) varied = varied || v.param == k;
        if (!varied) heading += std::string(", ") + kParamNames[k] + " " + paramText(base[k]);
    }
    if (!o.initiators.empty())
        heading += ", " + std::to_string(o.initiators.size()) + " initiator cells";
    bool anyMeasured = false, anyBlown = false;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        anyMeasured = anyMeasured || results[k].measured;
        anyBlown = anyBlown || (results[k].status == 3);
    }
    std::string legend = anyMeasured ? "under each picture: the band width in object units "
                                       "(and in cells)"
                                     : "";
    if (anyBlown)
        legend += std::string(legend.empty() ? "" : "; ") +
                  "crossed out: the step became unstable (levels not finite)";

    // Measures first, on a scratch surface, in the faces the labels are set
    // in, so that every label fits the sheet however small the tiles are.
    cairo_surface_t *scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t *m = cairo_create(scratch);
    font(m, true, 13);
    double rowLabel = 0, colLabel = 0;
    const std::vector<double> colValues = varyValues(o.vary[0]);
    const std::vector<double> rowValues =
        rowName != nullptr ? varyValues(o.vary[1]) : std::vector<double>{};
    for (double v : rowValues)
        rowLabel = std::max(rowLabel, textWidth(m, std::string(rowName) + " = " + paramText(v)));
    for (double v : colValues)
        colLabel = std::max(colLabel, textWidth(m, std::string(colName) + " = " + paramText(v)));
    font(m, true, 15);
    const double titleW = textWidth(m, heading);
    font(m, false, 11);
    const double legendW = textWidth(m, legend);
    cairo_destroy(m);
    cairo_surface_destroy(scratch);

    const double pad = 10, gap = 8, caption = 20, title = 34, colHead = 22, footer = 24;
    const double left = pad + (rowLabel > 0 ? rowLabel + 10 : 0);
    // Tiles shrink so that neither side of the sheet passes 8192 pixels.
    const double limit = 8192;
    double scale = 1;
    scale = std::min(scale, (limit - left - pad - cols * gap) / (cols * tileW));
    scale = std::min(scale, (limit - title - colHead - footer - pad - rows * (gap + caption)) /
                                (rows * tileH));
    const double tw = std::floor(tileW * scale), th = std::floor(tileH * scale);
    // Captions need about 150 pixels; narrower tiles get wider cells while the
    // sheet stays within the limit, and no captions when even that is too
    // narrow (results.tsv has the figures).
    const double room = (limit - left - pad) / cols - gap;
    const double captionW = std::min(150.0, room);
    const bool captions = std::max(tw, captionW) >= 100;
    // A column is as wide as its head, as far as the limit allows.
    const double headW = std::min(colLabel + 4, room);
    const double cellW = std::max({tw, captionW, headW}) + gap, cellH = th + caption + gap;
    const double contentW = std::max({left + cols * cellW + pad, pad + titleW + pad,
                                      pad + legendW + pad});
    const int width = static_cast<int>(std::ceil(std::min(contentW, limit)));
    const int height = static_cast<int>(std::ceil(title + colHead + rows * cellH + footer));

    cairo_surface_t *sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);

    font(cr, true, 15);
    text(cr, heading, pad, 22);

    // Column heads: the first varied parameter; row heads: the second.
    font(cr, true, 13);
    for (int c = 0; c < cols; ++c)
        text(cr, std::string(colName) + " = " + paramText(colValues[c]),
             left + c * cellW + std::max(tw, colLabel) / 2, title + 14, 0.5);
    for (int r = 0; r < rows && rowName != nullptr; ++r)
        text(cr, std::string(rowName) + " = " + paramText(rowValues[r]), left - 10,
             title + colHead + r * cellH + th / 2 + 5, 1);

    for (std::size_t k = 0; k < runs.size(); ++k) {
        const RunSettings &run = runs[k];
        const RunResult &res = results[k];
        const double x = left + run.col * cellW, y = title + colHead + run.row * cellH;
        cairo_surface_t *picture =
            res.status == 0
                ? cairo_image_surface_create_from_png((folder + "/" + run.name + ".png").c_str())
                : nullptr;
        const bool shown = picture != nullptr && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
        if (shown) {
            cairo_save(cr);
            cairo_rectangle(cr, x, y, tw, th);
            cairo_clip(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, tw / cairo_image_surface_get_width(picture),
                        th / cairo_image_surface_get_height(picture));
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        } else {
            // A run without a picture: blown up (crossed out in red) or, should
            // its picture be unreadable, a grey tile saying so.
            const bool blown = res.status == 3;
            cairo_set_source_rgb(cr, blown ? 1.0 : 0.85, blown ? 0.88 : 0.85, blown ? 0.88 : 0.85);
            cairo_rectangle(cr, x, y, tw, th);
            cairo_fill(cr);
            if (blown) {
                cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
                cairo_set_line_width(cr, 3);
                cairo_move_to(cr, x + 6, y + 6);
                cairo_line_to(cr, x + tw - 6, y + th - 6);
                cairo_move_to(cr, x + tw - 6, y + 6);
                cairo_line_to(cr, x + 6, y + th - 6);
                cairo_stroke(cr);
            }
            // The words on a white label, clear of the cross.
            const std::string what = blown ? "blew up" : "no picture";
            const std::string when =
                blown && res.blewAt >= 0 ? "at step " + std::to_string(res.blewAt) : "";
            font(cr, true, 12);
            double labelW = textWidth(cr, what);
            font(cr, false, 11);
            labelW = std::max(labelW, textWidth(cr, when));
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, x + tw / 2 - labelW / 2 - 5, y + th / 2 - 18, labelW + 10,
                            when.empty() ? 20 : 36);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            font(cr, true, 12);
            text(cr, what, x + tw / 2, y + th / 2 - 4, 0.5);
            if (!when.empty()) {
                font(cr, false, 11);
                text(cr, when, x + tw / 2, y + th / 2 + 12, 0.5);
            }
        }
        if (picture != nullptr) cairo_surface_destroy(picture);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, x + 0.5, y + 0.5, tw - 1, th - 1);
        cairo_stroke(cr);

        cairo_set_source_rgb(cr, 0, 0, 0);
        font(cr, false, 12);
        std::string note;
        if (res.status == 3) note = "status 3: unstable";
        else if (res.measured && res.bands)
            note = "band " + fixed("%.4g", res.width) + " (" + fixed("%.2f", res.cells) + " cells)";
        else if (res.measured) note = "no bands";
        if (captions && !note.empty()) text(cr, note, x, y + th + 15);
    }

    font(cr, false, 11);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, legend, pad, height - 9);

    cairo_destroy(cr);
    cairo_surface_flush(sheet);
    const std::string path = folder + "/sheet.png";
    std::string why;
    replaceWhole(
        path.c_str(),
        [sheet](const char *temp, std::string &reason) {
            const cairo_status_t status = cairo_surface_write_to_png(sheet, temp);
            if (status == CAIRO_STATUS_SUCCESS) return true;
            reason = cairo_status_to_string(status);
            return false;
        },
        why);
    cairo_surface_destroy(sheet);
    if (!why.empty()) {
        std::printf("zorvik-sweep: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}
