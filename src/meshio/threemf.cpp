/*
 * Builds a 3MF package in memory. threeMfModel turns the scene into XML, with the materials as one
 * shared resource and each body as an object whose triangles refer to them by index. threeMfBytes
 * then zips that text with two fixed parts into a libzip buffer and reads the finished archive
 * back into a string. Nothing here touches the disk; the caller writes the bytes.
 */
#include "meshio/threemf.h"

#include <zip.h>

#include <charconv>
#include <cstdio>
#include <memory>

#include "version.h"

namespace {

std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Drops control characters, most of which XML 1.0 forbids, tabs and line breaks
            // included. The cast keeps bytes above 127, so UTF-8 names survive.
            if (static_cast<unsigned char>(c) >= 32) out += c;
        }
    }
    return out;
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" "
    "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>\n";

// The target must match the name under which threeMfBytes adds the model part, since readers find
// the model through this relationship.
const char kRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>\n";

}  // namespace

const char *paintCode(int extruder) {
    // Any number other than 2 or 3 gets the code of extruder 1.
    return extruder == 3 ? "C" : extruder == 2 ? "8" : "4";
}

std::string threeMfModel(const Scene &scene) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<model unit=\"millimeter\" xml:lang=\"en-US\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
        "xmlns:slic3rpe=\"http://schemas.slic3r.org/3mf/2017/06\">\n"
        " <metadata name=\"Application\">zorvik-shape " ZORVIK_VERSION "</metadata>\n"
        " <resources>\n  <basematerials id=\"1\">\n";
    for (const Material &m : scene.materials) {
        char colour[16];
        // Two hex digits per channel and an opaque alpha: (255, 128, 0) gives #FF8000FF.
        std::snprintf(colour, sizeof colour, "#%02X%02X%02XFF", m.colour.r, m.colour.g, m.colour.b);
        out += "   <base name=\"" + escaped(m.name) + "\" displaycolor=\"" + colour + "\"/>\n";
    }
    out += "  </basematerials>\n";
    for (std::size_t b = 0; b < scene.bodies.size(); ++b) {
        const Body &body = scene.bodies[b];
        const Compact c = compactBody(body);
        // Id 1 is taken by the materials, so body b gets id b + 2, and the build items below must
        // use the same sum. pid and pindex set the object's default material; a triangle's p1
        // overrides the index.
        out += "  <object id=\"" + std::to_string(b + 2) + "\" name=\"" + escaped(body.name) +
               "\" type=\"model\" pid=\"1\" pindex=\"" + std::to_string(body.whole) +
               "\">\n   <mesh>\n    <vertices>\n";
        // A rough size per line to save reallocations; longer text still fits, as the string
        // grows.
        out.reserve(out.size() + c.points.size() * 48 + c.triangles.size() * 96);
        for (const auto &p : c.points) {
            out += "     <vertex x=\"";
            appendFloat(out, p[0]);
            out += "\" y=\"";
            appendFloat(out, p[1]);
            out += "\" z=\"";
            appendFloat(out, p[2]);
            out += "\"/>\n";
        }
        out += "    </vertices>\n    <triangles>\n";
        // The tail of each material's triangle line, made once.
        std::vector<std::string> tails;
        // Indexed by material number, which is also the material's place in the basematerials
        // list, so p1 must follow the same order. Each tail starts with the quote that closes v3.
        for (std::size_t m = 0; m < scene.materials.size(); ++m) {
            const char *code = paintCode(scene.materials[m].extruder);
            tails.push_back("\" p1=\"" + std::to_string(m) + "\" slic3rpe:mmu_segmentation=\"" + code +
                            "\" paint_color=\"" + code + "\"/>\n");
        }
        for (std::size_t t = 0; t < c.triangles.size(); ++t) {
            static const char *const kCorner[3] = {"     <triangle v1=\"", "\" v2=\"", "\" v3=\""};
            for (int k = 0; k < 3; ++k) {
                out += kCorner[k];
                char digits[16];
                const auto r = std::to_chars(digits, digits + sizeof digits, c.triangles[t][static_cast<std::size_t>(k)]);
                out.append(digits, r.ptr);
            }
            out += tails[static_cast<std::size_t>(materialOf(body, t))];
        }
        out += "    </triangles>\n   </mesh>\n  </object>\n";
    }
    out += " </resources>\n <build>\n";
    for (std::size_t b = 0; b < scene.bodies.size(); ++b)
        out += "  <item objectid=\"" + std::to_string(b + 2) + "\"/>\n";
    out += " </build>\n</model>\n";
    return out;
}

bool threeMfBytes(const Scene &scene, std::string &bytes, std::string &error) {
    const std::string model = threeMfModel(scene);
    zip_error_t ze;
    zip_error_init(&ze);
    // Copies the message into error, so it must run before the archive or source that holds the
    // message is freed.
    auto fail = [&](zip_error_t *e) {
        error = std::string("cannot make the zip package: ") + zip_error_strerror(e);
        return false;
    };
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (buffer == nullptr) return fail(&ze);
    zip_t *za = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
    if (za == nullptr) {
        // A failed open does not take over the source, so it is still ours to free.
        zip_source_free(buffer);
        return fail(&ze);
    }
    // Kept past zip_close, which writes the archive into it.
    zip_source_keep(buffer);
    // The sizes leave out the arrays' terminating zero, which would otherwise end up in the XML
    // parts.
    const struct {
        const char *name;
        const char *data;
        std::size_t size;
    } parts[] = {{"[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1},
                 {"_rels/.rels", kRelationships, sizeof kRelationships - 1},
                 {"3D/3dmodel.model", model.data(), model.size()}};
    for (const auto &part : parts) {
        // The last argument, 0, leaves the data with us: libzip reads it during zip_close, so
        // model must live until then.
        zip_source_t *s = zip_source_buffer(za, part.data, part.size, 0);
        const zip_int64_t index = s == nullptr ? -1 : zip_file_add(za, part.name, s, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Once added, the source belongs to the archive; it is freed here only when adding it
            // failed.
            if (s != nullptr) zip_source_free(s);
            fail(zip_get_error(za));
            zip_discard(za);
            zip_source_free(buffer);
            return false;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(za) != 0) {
        // A failed close leaves the archive open, so it must still be discarded, after its error
        // has been read.
        fail(zip_get_error(za));
        zip_discard(za);
        zip_source_free(buffer);
        return false;
    }
    bool ok = zip_source_open(buffer) == 0;
    if (ok) {
        // The archive's size is found by seeking to the end; then the read starts over from the
        // beginning, and a short read counts as failure.
        ok = zip_source_seek(buffer, 0, SEEK_END) == 0;
        const zip_int64_t size = ok ? zip_source_tell(buffer) : -1;
        ok = size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0;
        if (ok) {
            bytes.resize(static_cast<std::size_t>(size));
            ok = zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size)) == size;
        }
        zip_source_close(buffer);
    }
    if (!ok) fail(zip_source_error(buffer));
    // Releases the reference taken by zip_source_keep, on success and failure alike.
    zip_source_free(buffer);
    return ok;
}
