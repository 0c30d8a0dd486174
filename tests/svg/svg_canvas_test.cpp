// The vector picture's canvas: what each drawing call writes, the text as
// well-formed XML whatever its bytes, and the writer through the safe output.
#include "app/svg/svg_canvas.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <sstream>
#include <string>

namespace wireview {
namespace {

// The document of a drawing on a 100 × 80 picture, without its first lines
// (the header and the picture's background) and its last.
std::string Body(const std::function<void(Canvas&)>& draw, SvgLayout layout = WholeLayout(100, 80),
                 SvgOptions options = {}) {
  // The inner block destroys the canvas and the buffer before the string is read. Finish has to
  // come before Flush, since it still writes the end of the document into the buffer, and only the
  // flush hands those bytes to the stream.
  std::ostringstream text;
  {
    OutputBuffer out(text);
    // With these text settings the first line's baseline is at y = 10 and each further line is 13
    // lower, so the expected texts sit at 10, 23, 36. The empty last member means there is no
    // layout function, so the drawings given to Body print plain lines only.
    SvgCanvas canvas(out, layout, SvgText{"DejaVu Sans", 11, 10, 13, {}}, options);
    draw(canvas);
    canvas.Finish();
    out.Flush();
  }
  std::string document = text.str();
  // The first rect in the document is the picture's background. The search goes on from there to
  // the end of that element, and the 3 skips the characters of "/>" and the newline. A clipPath
  // comes after the background, so its own rect stays in the body and can be checked.
  const std::size_t body = document.find("/>\n", document.find("<rect")) + 3;
  // The closing tag is cut off by its length and not compared here; the test of the picture's size
  // checks that a document ends with it.
  return document.substr(body, document.size() - body - std::string("</svg>\n").size());
}

// Runs PutXmlText alone, without a canvas, so that the cases see just the escaped bytes.
std::string Text(std::string_view text) {
  std::ostringstream out;
  {
    OutputBuffer buffer(out);
    PutXmlText(buffer, text);
    buffer.Flush();
  }
  return out.str();
}

TEST(SvgCanvasTest, TextIsWellFormedXmlWhateverItsBytes) {
  // Tab, carriage return and line feed become character references, because an XML reader turns a
  // literal carriage return into a line feed. Each byte that is no part of valid UTF-8 gives its
  // own U+FFFD, so the cut "\xE2\x82" gives two, while U+FFFE is validly encoded and its three
  // bytes give one. The length 9 is passed because the string holds a zero byte (3 + 1 + 4 + 1),
  // and the split literal keeps the "be" of "bell" out of the hex escape before it.
  const std::pair<std::string, std::string> cases[] = {
      {"n2=0.5i + k", "n2=0.5i + k"},
      {"a<b & c>d \"e\"", "a&lt;b &amp; c&gt;d \"e\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"tab\there\r\n", "tab&#9;here&#13;&#10;"},
      {std::string("nul\0bell\x07", 9),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},                                                  // never a lead byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // an overlong '/'
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // cut at the end
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},  // U+FFFE, which XML cannot hold
      {"\xC3", "\xEF\xBF\xBD"},
  };
  for (const auto& [text, xml] : cases) EXPECT_EQ(Text(text), xml) << text;
}

// A line with a control character is written as the runs the raster
// canvas's layout gives, each at its place, a box as its outline; any other
// line is one text as it is, and the layout is never asked.
TEST(SvgCanvasTest, ALineWithAControlIsWrittenAsItsLaidOutRuns) {
  // Collects each line that reaches the layout function, so that the test can tell which of the
  // two printed lines was handed over.
  std::vector<std::string> asked;
  SvgText text{"DejaVu Sans", 11, 10, 13, {}};
  // Stands in for the raster canvas's layout with a fixed answer: text at x = 0, a box at x =
  // 14.5, and text at x = 80. The box's other numbers are its top above the baseline, 8, its
  // width, 5, and its height, 9.
  text.layout = [&](std::string_view line) {
    asked.emplace_back(line);
    return std::vector<SvgText::Run>{{"ab", 0.0}, {"", 14.5, 8.0, 5.0, 9.0}, {"cd", 80.0}};
  };
  std::ostringstream document;
  {
    OutputBuffer out(document);
    SvgCanvas canvas(out, WholeLayout(100, 80), text);
    canvas.PrintLine("plain & simple");
    canvas.PrintLine("ab\x7F\tcd");
    canvas.Finish();
    out.Flush();
  }
  // The plain line is missing from the list, and the line with the delete and tab characters was
  // asked for exactly once.
  EXPECT_EQ(asked, std::vector<std::string>{"ab\x7F\tcd"});
  const std::string svg = document.str();
  // The second line's baseline is 10 + 13 = 23, so the box's top is 23 - 8 = 15. Its outline is
  // 0.6 wide and is moved in by half of that on every side to stay within the box: x = 14.5 + 0.3
  // = 14.8, y = 15.3, width 5 - 0.6 = 4.4 and height 9 - 0.6 = 8.4.
  EXPECT_NE(
      svg.find("<text x=\"0\" y=\"10\">plain &amp; simple</text>\n"
               "<text x=\"0\" y=\"23\">ab</text>\n"
               "<rect x=\"14.8\" y=\"15.3\" width=\"4.4\" height=\"8.4\" fill=\"none\" stroke=\"#000000\" "
               "stroke-width=\"0.6\" shape-rendering=\"geometricPrecision\"/>\n"
               "<text x=\"80\" y=\"23\">cd</text>\n"),
      std::string::npos)
      << svg;
}

TEST(SvgCanvasTest, OnlyControlCharactersNeedTheLayout) {
  // The cases stand on both sides of each border: U+0085 and U+009F are control characters written
  // in two bytes, while U+00A0, just after that range, is not. U+202E changes the direction of
  // text but is a format character, so it does not need the layout either.
  const std::pair<std::string_view, bool> cases[] = {
      {"n2=0.5i + k", false}, {"caf\xC3\xA9 \xE2\x80\xAE", false},
      {"\xC2\xA0", false},    {"tab\t", true},
      {"new\nline", true},    {"del\x7F", true},
      {"c1 \xC2\x85", true},  {"c1 \xC2\x9F", true},
  };
  for (const auto& [line, needs] : cases) EXPECT_EQ(SvgText::NeedsRuns(line), needs) << line;
}

TEST(SvgCanvasTest, EachCallWritesWhatTheRasterCanvasDraws) {
  // One drawing and the exact body it must give. The whole body is compared, so an element too
  // many fails as surely as a missing one, and the description names the case in the failure
  // message.
  struct Case {
    const char* what;
    std::function<void(Canvas&)> draw;
    std::string body;
  };
  const Colour red = RGB(255, 0, 0);
  const Colour blue = RGB(0, 0, 255);
  const Case cases[] = {
      {"a dot of width 3 around its pixel",
       [&](Canvas& c) {
         c.SetDrawWidth(3);
         // A dot takes the pixel its point lies in, here (10, 5), and does not round 10.7 up to
         // 11. Width 3 then reaches one pixel to each side, so the square starts at (9, 4).
         c.PlotPoint(10.7F, 5.2F, red);
       },
       "<rect x=\"9\" y=\"4\" width=\"3\" height=\"3\" fill=\"#ff0000\"/>\n"},
      {"a dot of width 0 is one pixel",
       [&](Canvas& c) {
         c.SetDrawWidth(0);
         c.PlotPoint(3, 4, blue);
       },
       "<rect x=\"3\" y=\"4\" width=\"1\" height=\"1\" fill=\"#0000ff\"/>\n"},
      {"segments that continue in one colour are one polyline",
       [&](Canvas& c) {
         // Whole coordinates name pixels and are moved by a half to the pixel's centre, so (1, 2)
         // is written as 1.5,2.5. Each segment that starts where the last one ended only adds its
         // end point.
         c.DrawLine(1, 2, 3, 4, red);
         c.DrawLine(3, 4, 5, 4, red);
         // Were this written as a pixel of its own, it would end the polyline, and the next
         // segment would have to start another.
         c.DrawLine(5, 4, 5, 4, red);  // no length, on the polyline's end
         c.DrawLine(5, 4, 9, 9, red);
       },
       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"1.5,2.5 3.5,4.5 5.5,4.5 9.5,9.5\"/>\n"},
      {"another colour, a gap or a dot ends the polyline",
       [&](Canvas& c) {
         c.DrawLine(1, 1, 2, 2, red);
         c.DrawLine(2, 2, 3, 3, blue);
         c.DrawLine(4, 4, 5, 5, blue);
         // The dot lies on the end of the blue line, and the next line goes on from that same
         // place in the same colour. It still starts a new polyline, so that the elements stay in
         // the order of the calls.
         c.PlotPoint(5, 5, blue);
         c.DrawLine(5, 5, 6, 6, blue);
       },
       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"1.5,1.5 2.5,2.5\"/>\n"
       "<polyline fill=\"none\" stroke=\"#0000ff\" points=\"2.5,2.5 3.5,3.5\"/>\n"
       "<polyline fill=\"none\" stroke=\"#0000ff\" points=\"4.5,4.5 5.5,5.5\"/>\n"
       "<rect x=\"5\" y=\"5\" width=\"1\" height=\"1\" fill=\"#0000ff\"/>\n"
       "<polyline fill=\"none\" stroke=\"#0000ff\" points=\"5.5,5.5 6.5,6.5\"/>\n"},
      {"a wider line says its width",
       [&](Canvas& c) {
         c.DrawLine(0, 0, 1, 0, red);
         // The width is an attribute of the whole polyline, so a change of width must start a new
         // one even where colour and place go on. At width 1 the attribute is left out.
         c.SetDrawWidth(2);
         c.DrawLine(1, 0, 2, 0, red);
       },
       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"0.5,0.5 1.5,0.5\"/>\n"
       "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\" points=\"1.5,0.5 2.5,0.5\"/>\n"},
      {"a line without length elsewhere is its nearest pixel",
       [&](Canvas& c) { c.DrawLine(7.6F, 2.2F, 7.6F, 2.2F, blue); },
       "<rect x=\"8\" y=\"2\" width=\"1\" height=\"1\" fill=\"#0000ff\"/>\n"},
      {"squares wholly off the area are left out, lines are not",
       [&](Canvas& c) {
         c.SetDrawWidth(3);
         // At width 3 this dot covers the columns -6 to -4, and the next one the rows 199 to 201
         // of a picture 80 high, so neither touches the area.
         c.PlotPoint(-5, 10, red);
         c.PlotPoint(10, 200, red);
         // A line without length counts as the square of its one pixel, so it is left out like a
         // dot.
         c.DrawLine(834, -226, 834, -226, red);
         c.PlotPoint(-1, -1, red);  // its square reaches the corner pixel
         c.SetDrawWidth(1);
         // Both ends are off the area but the line crosses it, so it is written with its ends as
         // given and not cut at the border.
         c.DrawLine(-50, 10, 150, 10, red);
       },
       "<rect x=\"-2\" y=\"-2\" width=\"3\" height=\"3\" fill=\"#ff0000\"/>\n"
       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"-49.5,10.5 150.5,10.5\"/>\n"},
      {"what is not a finite number draws nothing",
       [&](Canvas& c) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         const float inf = std::numeric_limits<float>::infinity();
         c.PlotPoint(nan, 1, red);
         // A dot also sets the print position, so after a dot at NaN the text has no place to go
         // and is not written either.
         c.PrintLine("after a dot at NaN");
         c.DrawLine(1, 1, inf, 1, red);
         c.DrawLine(nan, nan, nan, nan, red);
       },
       ""},
      {"text has its top-left corner at the print position",
       [&](Canvas& c) {
         c.PrintLine("l=k");
         // An empty line writes no element but still moves the print position down, so the next
         // text is at 10 + 2 * 13 = 36.
         c.PrintLine("");
         c.PrintLine("u=j");
         c.SetDrawWidth(3);
         // The dot moves the print position to (40, 30), which puts the next baseline at 30 + 10 =
         // 40. The line after it goes back to x = 0, one step lower, at 53.
         c.PlotPoint(40, 30, red);
         c.PrintLine("A & B");
         c.PrintLine("next");
         // A clear covers the area with the background's colour and sends the print position back
         // to the top-left corner, but the elements written before it stay in the document.
         c.Clear();
         c.PrintLine("again");
       },
       "<text x=\"0\" y=\"10\">l=k</text>\n<text x=\"0\" y=\"36\">u=j</text>\n"
       "<rect x=\"39\" y=\"29\" width=\"3\" height=\"3\" fill=\"#ff0000\"/>\n"
       "<text x=\"40\" y=\"40\">A &amp; B</text>\n<text x=\"0\" y=\"53\">next</text>\n"
       "<rect width=\"100\" height=\"80\" fill=\"#c0c0c0\"/>\n<text x=\"0\" y=\"10\">again</text>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(c.draw), c.body) << c.what;
}

TEST(SvgCanvasTest, ADashedLineHasThePatternAndItsPhase) {
  struct Case {
    const char* what;
    std::function<void(Canvas&)> draw;
    std::string body;
  };
  const Colour red = RGB(255, 0, 0);
  const Colour blue = RGB(0, 0, 255);
  // The start that every red dashed line of width 1 shares. The pattern is 4 on and 3 off, and the
  // offset says how far into it the line begins: at 2.5, the first dash has 1.5 left.
  const std::string dashed_red = "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-dasharray=\"4 3\" ";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"one piece, at fractional ends", [&](Canvas& c) { c.DrawDashedLine(1.25F, 2, 11.25F, 2, red, 2.5F); },
       dashed_red + "stroke-dashoffset=\"2.5\" points=\"1.265625,2.015625 11.265625,2.015625\"/>\n"},
      {"a line with an end off the whole pixels is moved by a 64th only, and does not continue one at whole "
       "ends",
       [&](Canvas& c) {
         // One fractional coordinate puts the whole line on the small shift of 1/64 = 0.015625.
         // This line ends at 4.5, but the next has an end at 6.75 and so starts at 4.015625, and
         // the two cannot join. The third starts at a fractional end too and continues the second.
         c.DrawLine(0, 0, 4, 0, red);
         c.DrawLine(4, 0, 6.75F, 0, red);
         c.DrawLine(6.75F, 0, 9, 0, red);
         c.DrawDashedLine(9, 0, 9, 9.5F, red, 0);
       },
       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"0.5,0.5 4.5,0.5\"/>\n"
       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"4.015625,0.015625 6.765625,0.015625 "
       "9.015625,0.015625\"/>\n" +
           dashed_red + "stroke-dashoffset=\"0\" points=\"9.015625,0.015625 9.015625,9.515625\"/>\n"},
      {"pieces that go on where the last ended, at its phase, are one polyline",
       [&](Canvas& c) {
         // The first piece has length 5, so the next must have phase 1 + 5 = 6, and the one after
         // it 6 + 6 = 12. Only the first phase is written, because the pattern runs on along a
         // polyline by itself. The last phase is slightly off 12 and must still count as equal.
         c.DrawDashedLine(0, 0, 3, 4, red, 1);
         c.DrawDashedLine(3, 4, 3, 10, red, 6);
         c.DrawDashedLine(3, 10, 0, 10, red, 12.00001F);  // a float sum's error
       },
       dashed_red + "stroke-dashoffset=\"1\" points=\"0.5,0.5 3.5,4.5 3.5,10.5 0.5,10.5\"/>\n"},
      {"a phase that jumps, a gap, another colour or a solid line start anew",
       [&](Canvas& c) {
         c.DrawDashedLine(0, 0, 10, 0, red, 0);
         // Phases are compared as they are, not within the pattern's length of 7: 3 and 10 are the
         // same place in the pattern, yet the line starts anew.
         c.DrawDashedLine(10, 0, 20, 0, red, 3);  // 10 expected
         // The phase 13 = 3 + 10 would fit, so here the gap from 20 to 21 alone breaks the line.
         // In the next call 22 = 13 + 9 fits as well, and only the colour differs.
         c.DrawDashedLine(21, 0, 30, 0, red, 13);
         c.DrawDashedLine(30, 0, 40, 0, blue, 22);
         c.DrawLine(40, 0, 50, 0, blue);
         c.DrawDashedLine(50, 0, 60, 0, blue, 0);
       },
       dashed_red + "stroke-dashoffset=\"0\" points=\"0.5,0.5 10.5,0.5\"/>\n" + dashed_red +
           "stroke-dashoffset=\"3\" points=\"10.5,0.5 20.5,0.5\"/>\n" + dashed_red +
           "stroke-dashoffset=\"13\" points=\"21.5,0.5 30.5,0.5\"/>\n"
           "<polyline fill=\"none\" stroke=\"#0000ff\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"22\" "
           "points=\"30.5,0.5 40.5,0.5\"/>\n"
           "<polyline fill=\"none\" stroke=\"#0000ff\" points=\"40.5,0.5 50.5,0.5\"/>\n"
           "<polyline fill=\"none\" stroke=\"#0000ff\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"0\" "
           "points=\"50.5,0.5 60.5,0.5\"/>\n"},
      {"a solid line does not continue a dashed one",
       [&](Canvas& c) {
         c.DrawDashedLine(0, 0, 10, 0, red, 0);
         c.DrawLine(10, 0, 20, 0, red);
       },
       dashed_red + "stroke-dashoffset=\"0\" points=\"0.5,0.5 10.5,0.5\"/>\n"
                    "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"10.5,0.5 20.5,0.5\"/>\n"},
      {"a wider dashed line says its width",
       [&](Canvas& c) {
         c.SetDrawWidth(2);
         c.DrawDashedLine(0, 0, 10, 0, red, 0);
       },
       "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-width=\"2\" stroke-dasharray=\"4 3\" "
       "stroke-dashoffset=\"0\" points=\"0.5,0.5 10.5,0.5\"/>\n"},
      {"no length, a coordinate or a phase that is not a finite number: no dashes",
       [&](Canvas& c) {
         // Unlike a solid line without length, which is written as one pixel, a dashed one leaves
         // nothing.
         c.DrawDashedLine(4, 4, 4, 4, red, 0);
         c.DrawDashedLine(nan, 4, 8, 4, red, 0);
         c.DrawDashedLine(0, 4, 8, 4, red, nan);
         c.DrawDashedLine(0, 4, 8, 4, red, std::numeric_limits<float>::infinity());
       },
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Body(c.draw), c.body) << c.what;
}

// A mesh's picture as a layered document: dots, lines and texts in the
// visible layer as they come, the dashed lines in the hidden layer after it;
// an element that repeats the one before it in its layer is left out there,
// and only there.
TEST(SvgCanvasTest, TheLayeredDocumentHasTheVisibleAndTheHiddenLayer) {
  const Colour red = RGB(255, 0, 0);
  const Colour blue = RGB(0, 0, 255);
  const auto draw = [&](Canvas& c) {
    // The solid and the dashed pieces take turns along one row. Each layer has a gap between its
    // two pieces, 5 to 9 in the visible one and 9 to 12 in the hidden one, so they make two
    // polylines in each.
    c.DrawLine(0, 0, 5, 0, red);
    c.DrawDashedLine(5, 0, 9, 0, red, 5);
    c.DrawLine(9, 0, 12, 0, red);
    c.DrawDashedLine(12, 0, 20, 0, red, 12);  // continues the hidden layer's polyline
    c.SetDrawWidth(3);
    c.PlotPoint(7, 7, blue);
    // The point lies in the same pixel as the one before, so its square is the same element,
    // although the coordinates of the call differ.
    c.PlotPoint(7.5F, 7.5F, blue);  // the same square again
    c.PlotPoint(8, 7, blue);
    c.SetDrawWidth(1);
    c.DrawLine(3, 3, 3, 3, blue);
    c.DrawLine(3.2F, 3, 3.2F, 3, blue);  // the same pixel again
    c.DrawLine(30, 30, 40, 40, red);
    // The segment starts at (30, 30) and not at the last end, (40, 40), so it does not continue
    // the polyline. It would be a second, equal element.
    c.DrawLine(30, 30, 40, 40, red);  // the same segment again
    c.DrawDashedLine(50, 50, 60, 50, blue, 0);
    c.DrawDashedLine(50, 50, 60, 50, blue, 0);  // the same dashed line again
    c.DrawDashedLine(50, 50, 60, 50, blue, 1);  // not at the same phase
    // Lines do not move the print position, not even the ones without length that are written as
    // squares. The text therefore goes by the dot at (8, 7), with its baseline at 7 + 10 = 17.
    c.PrintLine("A");
  };
  const std::string visible =
      "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"0.5,0.5 5.5,0.5\"/>\n"
      "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"9.5,0.5 12.5,0.5\"/>\n"
      "<rect x=\"6\" y=\"6\" width=\"3\" height=\"3\" fill=\"#0000ff\"/>\n"
      "<rect x=\"7\" y=\"6\" width=\"3\" height=\"3\" fill=\"#0000ff\"/>\n"
      "<rect x=\"3\" y=\"3\" width=\"1\" height=\"1\" fill=\"#0000ff\"/>\n"
      "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"30.5,30.5 40.5,40.5\"/>\n"
      "<text x=\"8\" y=\"17\">A</text>\n";  // at the last dot, repeated or not
  const std::string hidden =
      "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"5\" "
      "points=\"5.5,0.5 9.5,0.5\"/>\n"
      "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"12\" "
      "points=\"12.5,0.5 20.5,0.5\"/>\n"
      "<polyline fill=\"none\" stroke=\"#0000ff\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"0\" "
      "points=\"50.5,50.5 60.5,50.5\"/>\n"
      "<polyline fill=\"none\" stroke=\"#0000ff\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"1\" "
      "points=\"50.5,50.5 60.5,50.5\"/>\n";
  const std::string layered = Body(draw, WholeLayout(100, 80), SvgOptions{true});
  // The first dashed call comes before most of the visible ones, yet its element comes after all
  // of them: the hidden group follows once the visible group is closed.
  EXPECT_EQ(layered, "<g id=\"visible\" inkscape:groupmode=\"layer\" inkscape:label=\"visible\">\n" +
                         visible +
                         "</g>\n<g id=\"hidden\" inkscape:groupmode=\"layer\" inkscape:label=\"hidden\">\n" +
                         hidden + "</g>\n");
  // Without layers, everything in drawing order, repeats too.
  const std::string plain = Body(draw);
  // Each string holds two equal elements next to each other, which shows that the plain document
  // kept the repeat. The last one begins within the first polyline, at its points.
  for (const char* repeated : {"<rect x=\"6\" y=\"6\" width=\"3\" height=\"3\" fill=\"#0000ff\"/>\n"
                               "<rect x=\"6\" y=\"6\" width=\"3\" height=\"3\" fill=\"#0000ff\"/>\n",
                               "<rect x=\"3\" y=\"3\" width=\"1\" height=\"1\" fill=\"#0000ff\"/>\n"
                               "<rect x=\"3\" y=\"3\" width=\"1\" height=\"1\" fill=\"#0000ff\"/>\n",
                               "points=\"30.5,30.5 40.5,40.5\"/>\n<polyline fill=\"none\" stroke=\"#ff0000\" "
                               "points=\"30.5,30.5 40.5,40.5\"/>\n"}) {
    EXPECT_NE(plain.find(repeated), std::string::npos) << repeated << "\n" << plain;
  }
  EXPECT_EQ(plain.find("<g"), std::string::npos) << plain;
  // The same row as at the start of the drawing, now as solid, dashed and solid in the order of
  // the calls.
  EXPECT_NE(plain.find("points=\"0.5,0.5 5.5,0.5\"/>\n<polyline fill=\"none\" stroke=\"#ff0000\" "
                       "stroke-dasharray=\"4 3\" stroke-dashoffset=\"5\" points=\"5.5,0.5 9.5,0.5\"/>\n"
                       "<polyline fill=\"none\" stroke=\"#ff0000\" points=\"9.5,0.5 12.5,0.5\"/>\n"),
            std::string::npos)
      << plain;
}

TEST(SvgCanvasTest, ALayeredClearDropsTheHiddenLinesItCoversAndTheLayersAreClipped) {
  const Colour red = RGB(255, 0, 0);
  const auto draw = [&](Canvas& c) {
    c.DrawDashedLine(0, 0, 10, 0, red, 0);
    c.PlotPoint(1, 1, red);
    // The clear's rectangle goes to the visible layer. The hidden layer is painted after that one,
    // so the rectangle could not cover dashed lines drawn earlier, and they have to be dropped
    // instead.
    c.Clear();
    c.PlotPoint(1, 1, red);  // not a repeat: the clear came between
    c.DrawDashedLine(0, 0, 10, 0, red, 0);
  };
  // The last two numbers keep only the left 50 of the 100 columns. The clip path is written once,
  // before the groups, and both layers refer to it.
  const std::string body = Body(draw, SvgLayout{100, 80, 100, 80, 50, 80}, SvgOptions{true});
  EXPECT_EQ(
      body,
      "<clipPath id=\"kept\"><rect width=\"50\" height=\"80\"/></clipPath>\n"
      "<g id=\"visible\" inkscape:groupmode=\"layer\" inkscape:label=\"visible\" clip-path=\"url(#kept)\">\n"
      "<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"#ff0000\"/>\n"
      "<rect width=\"100\" height=\"80\" fill=\"#c0c0c0\"/>\n"
      "<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"#ff0000\"/>\n"
      "</g>\n"
      "<g id=\"hidden\" inkscape:groupmode=\"layer\" inkscape:label=\"hidden\" clip-path=\"url(#kept)\">\n"
      "<polyline fill=\"none\" stroke=\"#ff0000\" stroke-dasharray=\"4 3\" stroke-dashoffset=\"0\" "
      "points=\"0.5,0.5 10.5,0.5\"/>\n"
      "</g>\n");
}

// The frame hands its calls over in blocks; the SVG takes them one by one,
// and writes what the same calls write.
TEST(SvgCanvasTest, AFrameBlockWritesWhatItsCallsWrite) {
  const Colour red = RGB(255, 0, 0);
  // Holds the same drawing as the direct calls below: two lines that join at (7.25, 3), a dashed
  // line, a separate line and a dot of width 3. Width and dot are commands of their own, while the
  // lines go in through the append functions.
  FrameBlock block;
  block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 1));
  AppendLine(block, 1.5F, 2, 7.25F, 3, red);
  AppendLine(block, 7.25F, 3, 9, 9, red);
  AppendDashedLine(block, 9, 9, 19, 9, red, 3.5F);
  AppendLine(block, 0, 0, 4, 4, red);
  block.commands.push_back(FrameCommand::Make(FrameCommand::Kind::Width, 0, 3));
  block.commands.push_back(
      FrameCommand::Make(FrameCommand::Kind::Dot, static_cast<std::uint32_t>(red), 5, 6));
  for (const bool layered : {false, true}) {
    const std::string blocks =
        Body([&](Canvas& c) { c.DrawFrameBlocks(std::span<const FrameBlock>(&block, 1)); },
             WholeLayout(100, 80), SvgOptions{layered});
    const std::string calls = Body(
        [&](Canvas& c) {
          c.SetDrawWidth(1);
          c.DrawLine(1.5F, 2, 7.25F, 3, red);
          c.DrawLine(7.25F, 3, 9, 9, red);
          c.DrawDashedLine(9, 9, 19, 9, red, 3.5F);
          c.DrawLine(0, 0, 4, 4, red);
          c.SetDrawWidth(3);
          c.PlotPoint(5, 6, red);
        },
        WholeLayout(100, 80), SvgOptions{layered});
    EXPECT_EQ(blocks, calls);
    // Two bodies that both lack the lines would be equal too, so this and the next check look for
    // the dashed line with its phase and for the joined polyline itself.
    EXPECT_NE(blocks.find("stroke-dashoffset=\"3.5\" points=\"9.5,9.5 19.5,9.5\""), std::string::npos)
        << blocks;
    // The two lines have a fractional end, so they get the shift of 1/64 and stay one polyline.
    // The dashed line that starts at the same point (9, 9) has whole ends and starts at 9.5,9.5.
    EXPECT_NE(blocks.find("points=\"1.515625,2.015625 7.265625,3.015625 9.015625,9.015625\""),
              std::string::npos)
        << blocks;
  }
}

TEST(SvgCanvasTest, APictureKeepsOnlyThePartOfTheFrameTheRasterPictureKept) {
  // Gives the complete document of an empty drawing. A layout holds three sizes in turn: the
  // picture, the area the frame was drawn for, and the part of it that was kept.
  const auto document = [](const SvgLayout& layout) {
    std::ostringstream text;
    {
      OutputBuffer out(text);
      SvgCanvas canvas(out, layout, SvgText{});
      // The canvas reports the frame's area and not the picture's size, so that a frame drawn on
      // it is laid out as it was on the raster canvas.
      EXPECT_EQ(canvas.Bounds().width, static_cast<float>(layout.area_width));
      EXPECT_EQ(canvas.Bounds().height, static_cast<float>(layout.area_height));
      canvas.Finish();
      canvas.Finish();  // once is enough
      out.Flush();
    }
    return text.str();
  };
  const std::string whole = document(WholeLayout(300, 200));
  EXPECT_NE(whole.find(" width=\"300\" height=\"200\" viewBox=\"0 0 300 200\""), std::string::npos) << whole;
  // When the kept part fills the picture there is nothing to cut, and no clip path is written.
  EXPECT_EQ(whole.find("clip"), std::string::npos) << whole;
  EXPECT_EQ(whole.substr(whole.size() - 7), "</svg>\n");
  // Made larger after the frame: the frame is cut to its own area.
  const std::string larger = document(SvgLayout{500, 400, 300, 200, 300, 200});
  EXPECT_NE(larger.find("<clipPath id=\"kept\"><rect width=\"300\" height=\"200\"/></clipPath>\n"
                        "<g clip-path=\"url(#kept)\">\n</g>\n</svg>\n"),
            std::string::npos)
      << larger;
  // Made smaller and larger again: only what the smallest size held.
  const std::string again = document(SvgLayout{300, 200, 300, 200, 100, 200});
  // Picture and area have the same size here, so the clip comes from the kept width of 100 alone.
  EXPECT_NE(again.find("<clipPath id=\"kept\"><rect width=\"100\" height=\"200\"/>"), std::string::npos)
      << again;
}

TEST(SvgCanvasTest, TheWriterGoesThroughTheSafeOutput) {
  // The process number in the name keeps runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wireview-svg-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "p.svg").string();
  const auto draw = [](Canvas& c) { c.PlotPoint(1, 1, 0); };
  // No value means success; on failure the writer returns the reason as text.
  EXPECT_EQ(WriteSvg(path, WholeLayout(4, 4), SvgText{}, draw), std::nullopt);
  std::ifstream in(path);
  // The extra parentheses around the first iterator keep the line from being read as the
  // declaration of a function.
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // file begins.
  EXPECT_EQ(written.rfind(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0),
            0U);
  EXPECT_NE(written.find("<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"#000000\"/>"),
            std::string::npos);
  // The writer does not create the missing folder and gives back the system's own message.
  EXPECT_EQ(WriteSvg((dir / "no" / "p.svg").string(), WholeLayout(4, 4), SvgText{}, draw),
            std::optional<std::string>("No such file or directory"));
  // On Linux this device opens normally and fails when written to, so the case covers an error
  // that shows only after the output was opened.
  EXPECT_EQ(WriteSvg("/dev/full", WholeLayout(4, 4), SvgText{}, draw),
            std::optional<std::string>("No space left on device"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wireview
