// Draws the images of the UI package at build time: the keyboard picture (body, hover and checked
// overlays) from the same coordinates file the program reads, so keys and picture always agree,
// and the package's small icons. Every image is written at 1x and 2x ("name@2x.png").
//   ui_art <coordinates.xml> <look.xml> <output image folder>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QXmlStreamReader>

namespace {

// One key from the coordinates file: its rectangle in the picture's logical pixels, its legend (a
// '\n' splits it into two lines) and a colour.
struct Key {
    QRectF rect;
    QString label;
    QColor color;
};

// Colours and switches from the look file. With backlit set, legends are cut out of the caps
// instead of painted, and the overlays use lighter tints.
struct Look {
    bool backlit = true;
    QColor caseTop, caseBottom, caseEdge, capTop, capBottom, capSkirt, capEdge, legend, accent, glyph;
    QString strip;  // "rainbow" or a colour
};

// size is the logical size of every keyboard image, taken from the root element's width and
// height.
struct Board {
    QSize size;
    std::vector<Key> keys;
};

bool ReadBoard(const QString& path, Board& board) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    // The root must be a "positions" element; each of its child elements is one key.
    if (!xml.readNextStartElement() || xml.name() != u"positions") return false;
    board.size = QSize(xml.attributes().value("width").toInt(), xml.attributes().value("height").toInt());
    while (xml.readNextStartElement()) {
        const auto a = xml.attributes();
        // Spaces are removed before splitting, so "10, 20, 40, 38" gives QRectF(10,20,40,38). A
        // child without four parts adds no key, and a part that is not a number reads as 0.
        const QStringList r = a.value("rect").toString().remove(' ').split(',');
        if (r.size() == 4)
            board.keys.push_back({QRectF(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()),
                                  a.value("label").toString(), QColor(a.value("color").toString())});
        // Skipping the rest of the element makes the next read move to the following sibling
        // instead of into this key's children.
        xml.skipCurrentElement();
    }
    // Only XML errors are reported here; a bad size or a board with no keys is reported by main.
    if (xml.hasError()) std::fprintf(stderr, "ui_art: %s: line %lld: %s\n", qPrintable(path), static_cast<long long>(xml.lineNumber()), qPrintable(xml.errorString()));
    return !xml.hasError() && board.size.isValid() && !board.keys.empty();
}

bool ReadLook(const QString& path, Look& look) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QXmlStreamReader xml(&file);
    // Every setting is an attribute of the single root "look" element.
    if (!xml.readNextStartElement() || xml.name() != u"look") return false;
    const auto a = xml.attributes();
    auto color = [&](const char* name) { return QColor(a.value(QLatin1String(name)).toString()); };
    // Backlighting is on only when the attribute is exactly "1"; a missing attribute turns it off.
    look.backlit = a.value("backlit") == u"1";
    look.caseTop = color("caseTop");
    look.caseBottom = color("caseBottom");
    look.caseEdge = color("caseEdge");
    look.capTop = color("capTop");
    look.capBottom = color("capBottom");
    look.capSkirt = color("capSkirt");
    look.capEdge = color("capEdge");
    look.legend = color("legend");
    look.accent = color("accent");
    look.glyph = color("glyph");
    look.strip = a.value("strip").toString();
    // Of all the colours, only the accent must be a valid colour for the look to be accepted.
    return look.accent.isValid();
}

QImage NewImage(QSize size, int scale) {
    // The buffer holds size times scale pixels, but the pixel ratio keeps the painter in logical
    // units. A 256x256 image at scale 2 is 512x512 pixels and is still drawn in 0..256
    // coordinates.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

bool Save(const QImage& image, const QString& dir, const QString& name, int scale) {
    // Scale 2 adds the "@2x" suffix; any other scale writes the plain name. QImage picks PNG from
    // the suffix.
    const QString path = dir + '/' + name + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "ui_art: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QPainterPath Rounded(const QRectF& r, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Legend layout: one line centred; two lines (shifted symbol above) at the top and the bottom;
// words left-aligned low on wide keys, centred on one-unit keys.
void DrawLegend(QPainter& p, const QRectF& cap, const QString& label) {
    // An empty legend draws nothing.
    if (label.isEmpty()) return;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleStrategy(QFont::PreferAntialias);
    const QStringList lines = label.split('\n');
    if (lines.size() == 2) {
        font.setPixelSize(10);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        // Each line keeps to its own half, the upper one at the top and the lower one at the
        // bottom, so that a low glyph above ("_") never meets a middle one below ("-").
        p.drawText(cap.adjusted(0, 1, 0, -cap.height() / 2), Qt::AlignHCenter | Qt::AlignTop, lines[0]);
        p.drawText(cap.adjusted(0, cap.height() / 2, 0, -1), Qt::AlignHCenter | Qt::AlignBottom, lines[1]);
        return;
    }
    // A single character counts as single, and so does a two- or three-character label starting
    // with 'F'. "A" gets 13 px, "F12" and "Fn" get 10 px, and "Tab" falls to 8 px.
    const bool single = label.size() == 1 || (label.size() <= 3 && label[0] == 'F' && label.size() > 1);
    font.setPixelSize(single ? (label.size() == 1 ? 13 : 10) : 8);
    font.setWeight(single ? QFont::DemiBold : QFont::Medium);
    p.setFont(font);
    // Word labels on caps wider than 50 sit at the bottom left with 6, 4 and 5 pixel insets;
    // narrower caps centre them.
    if (!single && cap.width() > 50)
        p.drawText(cap.adjusted(6, 0, -4, -5), Qt::AlignLeft | Qt::AlignBottom, label);
    else
        p.drawText(cap, Qt::AlignCenter, label);
}

// The top face of a key cap inside its rectangle.
QRectF TopFace(const QRectF& r) { return r.adjusted(2.5, 1.5, -2.5, -4.5); }

void DrawBody(QPainter& p, const Board& board, const Look& look) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The outline is inset 1 pixel so its 1.5-pixel pen is not clipped at the image edge.
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(board.size)).adjusted(1, 1, -1, -1);
    QLinearGradient caseFill(body.topLeft(), body.bottomLeft());
    caseFill.setColorAt(0, look.caseTop);
    caseFill.setColorAt(1, look.caseBottom);
    p.setPen(QPen(look.caseEdge, 1.5));
    p.setBrush(caseFill);
    p.drawPath(Rounded(body, 14));

    // The side light: a strip down each side of the case.
    for (qreal x : {9.0, qreal(board.size.width()) - 15.0}) {
        // Each strip is 6 wide, starts 9 pixels from its side and runs from y=28 to 28 above the
        // bottom.
        const QRectF strip(x, 28, 6, board.size.height() - 56);
        QLinearGradient light(strip.topLeft(), strip.bottomLeft());
        if (look.strip == QLatin1String("rainbow")) {
            // Seven stops spread the hue from 0 to 0.83 of the circle, so stop 3 has hue 0.415.
            for (int i = 0; i <= 6; ++i) light.setColorAt(i / 6.0, QColor::fromHsvF(i / 6.0 * 0.83, 0.75, 1.0));
        } else {
            // Any other value is read as a colour that is brightest at the ends and plain in the
            // middle.
            const QColor c(look.strip);
            light.setColorAt(0, c.lighter(125));
            light.setColorAt(0.5, c);
            light.setColorAt(1, c.lighter(125));
        }
        QColor halo = look.strip == QLatin1String("rainbow") ? QColor(160, 120, 255, 60) : QColor(look.strip);
        // Both kinds of halo are forced to alpha 55. The halo is 3 pixels larger than the strip
        // and is drawn first so the strip lies on it.
        halo.setAlpha(55);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawPath(Rounded(strip.adjusted(-3, -3, 3, 3), 6));
        p.setBrush(light);
        p.drawPath(Rounded(strip, 3));
    }

    for (const Key& key : board.keys) {
        const QRectF r = key.rect;
        p.setPen(Qt::NoPen);
        p.setBrush(look.capSkirt);
        // The skirt fills the whole key rectangle, and the face drawn next covers all of it except
        // the edges left by TopFace's insets.
        p.drawPath(Rounded(r, 5));
        const QRectF top = TopFace(r);
        QLinearGradient face(top.topLeft(), top.bottomLeft());
        face.setColorAt(0, look.capTop);
        face.setColorAt(1, look.capBottom);
        p.setPen(QPen(look.capEdge, 1));
        p.setBrush(face);
        p.drawPath(Rounded(top, 4));
        if (look.backlit) {
            // Cut the legend out of the picture so the key's light shows through it.
            p.save();
            // DestinationOut with a 235-alpha pen removes most of the alpha under each glyph,
            // leaving near-transparent holes through which anything painted beneath the image
            // shows. save and restore bring back the normal mode and pen for the next key.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.setPen(QColor(0, 0, 0, 235));
            DrawLegend(p, top, key.label);
            p.restore();
        } else {
            p.setPen(look.legend);
            DrawLegend(p, top, key.label);
        }
    }
}

void DrawHover(QPainter& p, const Board& board, const Look& look) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const Key& key : board.keys) {
        const QRectF top = TopFace(key.rect);
        // The wash and outline cover every key face in one image; a key's part is shown only while
        // that key is hovered.
        QColor wash = look.backlit ? QColor(255, 255, 255, 38) : QColor(look.accent.red(), look.accent.green(), look.accent.blue(), 30);
        p.setPen(QPen(look.accent.lighter(120), 1.5));
        p.setBrush(wash);
        p.drawPath(Rounded(top.adjusted(-0.5, -0.5, 0.5, 0.5), 4));
    }
}

void DrawChecked(QPainter& p, const Board& board, const Look& look) {
    p.setRenderHint(QPainter::Antialiasing);
    for (const Key& key : board.keys) {
        const QRectF r = key.rect;
        QColor tint = look.accent;
        // A backlit board gets the stronger tint.
        tint.setAlpha(look.backlit ? 70 : 55);
        p.setPen(QPen(look.accent, 2));
        p.setBrush(tint);
        // Inset 1 pixel so the 2-pixel pen stays within the key's rectangle.
        p.drawPath(Rounded(r.adjusted(1, 1, -1, -1), 5));
        // A corner mark: the key has an assignment.
        QPainterPath corner;
        // The mark runs 12 pixels along the top edge and down the right edge, with a rounded outer
        // corner, and closes into a filled triangle in the cap's top-right corner.
        corner.moveTo(r.right() - 13, r.top() + 1);
        corner.lineTo(r.right() - 5, r.top() + 1);
        corner.quadTo(r.right() - 1, r.top() + 1, r.right() - 1, r.top() + 5);
        corner.lineTo(r.right() - 1, r.top() + 13);
        corner.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(look.accent);
        p.drawPath(corner);
    }
}

using Painter = std::function<void(QPainter&, QSizeF)>;

bool Render(const QString& dir, const QString& name, QSize size, const Painter& paint) {
    // Each image is painted twice, at scale 1 and then scale 2, always in logical size. A failed
    // save stops at once, so the 2x file is not written if the 1x one fails.
    for (int scale : {1, 2}) {
        QImage image = NewImage(size, scale);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QSizeF(size));
        // Painting must end before the image is saved.
        p.end();
        if (!Save(image, dir, name, scale)) return false;
    }
    return true;
}

// A strip of `frames` equal frames side by side.
bool RenderStrip(const QString& dir, const QString& name, QSize frame, int frames, const std::function<void(QPainter&, QSizeF, int)>& paint) {
    // The image is frames times the frame width; 10 frames of 28x28 make 280x28, with frame 3
    // starting at x=84.
    return Render(dir, name, QSize(frame.width() * frames, frame.height()), [&](QPainter& p, QSizeF) {
        for (int i = 0; i < frames; ++i) {
            p.save();
            p.translate(frame.width() * i, 0);
            // The clip keeps a frame's drawing out of its neighbours; save and restore reset the
            // shift and clip for each frame.
            p.setClipRect(QRectF(QPointF(0, 0), QSizeF(frame)));
            paint(p, QSizeF(frame), i);
            p.restore();
        }
    });
}

// The program's mark: a key cap with a "T".
void DrawLogo(QPainter& p, QSizeF s, const Look& look, qreal glow) {
    // The logo is laid out on a 32-unit grid, so a 256-pixel logo has u = 8.
    const qreal u = s.width() / 32.0;
    if (glow > 0) {
        QRadialGradient halo(QPointF(s.width() / 2, s.height() / 2), s.width() / 2);
        QColor c = look.accent;
        c.setAlphaF(0.55 * glow);
        // The halo stays solid out to 55% of the radius and then fades to transparent at the edge;
        // its alpha scales with glow.
        halo.setColorAt(0.55, c);
        halo.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawRect(QRectF(QPointF(0, 0), s));
    }
    const QRectF cap(4 * u, 4 * u, 24 * u, 24 * u);
    QLinearGradient fill(cap.topLeft(), cap.bottomRight());
    fill.setColorAt(0, look.accent.lighter(135));
    fill.setColorAt(1, look.accent.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(Rounded(cap, 6 * u));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(Rounded(cap.adjusted(2.5 * u, 2 * u, -2.5 * u, -5 * u), 4 * u));
    QPainterPath t;
    t.addRect(QRectF(10 * u, 9 * u, 12 * u, 3.2 * u));
    t.addRect(QRectF(14.4 * u, 9 * u, 3.2 * u, 13 * u));
    p.setBrush(Qt::white);
    // Simplifying merges the two overlapping bars into one outline before the white fill.
    p.drawPath(t.simplified());
}

void Stroke(QPainter& p, const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Direction glyphs for the extended radio buttons: normal, hover, pushed, checked.
void DrawDirection(QPainter& p, QSizeF s, int frame, const QString& kind, const Look& look) {
    // The frame indexes this table, so it must lie in 0..3. The order matches
    // ExtendedButtonStateIndex with four frames: normal, hovered, pushed, then checked.
    const QColor colors[] = {look.glyph, look.glyph.lighter(130), look.accent.darker(110), look.accent};
    Stroke(p, colors[frame], 1.8);
    const qreal w = s.width(), h = s.height(), m = h / 2;
    auto arrow = [&](qreal from, qreal to) {
        // d points back from the tip. On a 22x16 frame, "right" runs from x=3 to 19 at y=8, with
        // head lines to (15,4) and (15,12).
        const qreal d = to > from ? -4 : 4;
        p.drawLine(QPointF(from, m), QPointF(to, m));
        p.drawLine(QPointF(to, m), QPointF(to + d, m - 4));
        p.drawLine(QPointF(to, m), QPointF(to + d, m + 4));
    };
    // "left" and "right" are plain arrows; the "from_" kinds start at a bar. Any kind not named
    // here, "from_center" among them, gets the two-way arrow.
    if (kind == QLatin1String("left")) arrow(w - 3, 3);
    else if (kind == QLatin1String("right")) arrow(3, w - 3);
    else if (kind == QLatin1String("from_left")) {
        p.drawLine(QPointF(3, m - 5), QPointF(3, m + 5));
        arrow(6, w - 3);
    } else if (kind == QLatin1String("from_right")) {
        p.drawLine(QPointF(w - 3, m - 5), QPointF(w - 3, m + 5));
        arrow(w - 6, 3);
    } else {  // from the centre outwards
        p.drawLine(QPointF(w / 2, m - 5), QPointF(w / 2, m + 5));
        arrow(w / 2 - 3, 3);
        arrow(w / 2 + 3, w - 3);
    }
}

bool RenderAll(const Board& board, const Look& look, const QString& dir) {
    // The chain stops at the first failed image and so leaves every later one unwritten.
    bool ok = Render(dir, QStringLiteral("kb_bg"), board.size, [&](QPainter& p, QSizeF) { DrawBody(p, board, look); }) &&
              Render(dir, QStringLiteral("kb_hover"), board.size, [&](QPainter& p, QSizeF) { DrawHover(p, board, look); }) &&
              Render(dir, QStringLiteral("kb_checked"), board.size, [&](QPainter& p, QSizeF) { DrawChecked(p, board, look); }) &&
              Render(dir, QStringLiteral("logo"), QSize(256, 256), [&](QPainter& p, QSizeF s) { DrawLogo(p, s, look, 0); }) &&
              RenderStrip(dir, QStringLiteral("logo_anim"), QSize(28, 28), 10,
                          [&](QPainter& p, QSizeF s, int i) { DrawLogo(p, s, look, std::sin(i / 9.0 * 3.14159 / 2)); }) &&
              RenderStrip(dir, QStringLiteral("logo_anim_out"), QSize(28, 28), 10,
                          [&](QPainter& p, QSizeF s, int i) { DrawLogo(p, s, look, std::cos(i / 9.0 * 3.14159 / 2)); });
    // Once ok is false, the remaining direction strips and icons are skipped.
    for (const QString& kind : {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("from_left"), QStringLiteral("from_center"), QStringLiteral("from_right")})
        ok = ok && RenderStrip(dir, QStringLiteral("dir_") + kind, QSize(22, 16), 4, [&](QPainter& p, QSizeF s, int i) { DrawDirection(p, s, i, kind, look); });
    const QColor glyph = look.glyph;
    ok = ok && Render(dir, QStringLiteral("icon_close"), QSize(16, 16), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.6);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    ok = ok && Render(dir, QStringLiteral("icon_min"), QSize(16, 16), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.6);
        p.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5));
    });
    ok = ok && Render(dir, QStringLiteral("icon_max"), QSize(16, 16), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.4);
        p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
    });
    ok = ok && Render(dir, QStringLiteral("icon_restore"), QSize(16, 16), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.4);
        p.drawRoundedRect(QRectF(3.5, 5.5, 7, 7), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(5.5, 3.5), QPointF(12.5, 3.5), QPointF(12.5, 10.5)}));
    });
    ok = ok && Render(dir, QStringLiteral("icon_more"), QSize(16, 16), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.6);
        for (qreal y : {4.5, 8.5, 12.5}) p.drawLine(QPointF(3, y), QPointF(13, y));
    });
    ok = ok && Render(dir, QStringLiteral("arrow_down"), QSize(10, 6), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.5);
        p.drawPolyline(QPolygonF({QPointF(1.5, 1), QPointF(5, 4.5), QPointF(8.5, 1)}));
    });
    ok = ok && Render(dir, QStringLiteral("arrow_up"), QSize(10, 6), [&](QPainter& p, QSizeF) {
        Stroke(p, glyph, 1.5);
        p.drawPolyline(QPolygonF({QPointF(1.5, 5), QPointF(5, 1.5), QPointF(8.5, 5)}));
    });
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before the application object exists, so the tool runs without
    // a display while fonts and painting still work.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit code 2 means wrong usage; 1 means an unreadable input or an unwritten image.
    if (argc != 4) {
        std::fprintf(stderr, "usage: ui_art <coordinates.xml> <look.xml> <output folder>\n");
        return 2;
    }
    Board board;
    Look look;
    if (!ReadBoard(QString::fromLocal8Bit(argv[1]), board)) {
        std::fprintf(stderr, "ui_art: %s is not a readable coordinates file with a size\n", argv[1]);
        return 1;
    }
    if (!ReadLook(QString::fromLocal8Bit(argv[2]), look)) {
        std::fprintf(stderr, "ui_art: %s is not a readable look file\n", argv[2]);
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[3]);
    // The folder is created with any missing parents; if that fails, the first save reports the
    // error.
    QDir().mkpath(out);
    return RenderAll(board, look, out) ? 0 : 1;
}
