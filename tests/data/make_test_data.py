#!/usr/bin/env python3
"""Writes the subtitle test files in their encodings. The files are committed;
run this again only to change them (python3 tests/data/make_test_data.py)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def lines(text, ending):
    return ending.join(text.split("\n"))


# UTF-16LE with mark, CR LF, a leading colour tag and a bold last entry.
write("utf16le_bom.srt", b"\xff\xfe" + lines("""1
00:00:01,000 --> 00:00:03,500
<font color="#FF0000">你好，世界</font>
Hello, world

2
00:00:04,000 --> 00:00:06,250
第二条字幕

3
00:01:02,500 --> 00:01:05,000
<b>最后一条</b>

""", "\r\n").encode("utf-16-le"))

# UTF-8 with mark, LF, accents and a character outside the BMP.
write("utf8_bom.srt", b"\xef\xbb\xbf" + """1
00:00:00,500 --> 00:00:02,000
<i>Café au lait</i>

2
00:00:02,500 --> 00:00:04,000
naïve résumé — “quotes”

3
00:00:05,000 --> 00:00:07,000
<b><i>Ünïcödé 😀</i></b>

""".encode("utf-8"))

# UTF-8 without mark.
write("utf8_plain.srt", """1
00:00:10,000 --> 00:00:12,000
没有字节顺序标记的 UTF-8

2
00:00:12,500 --> 00:00:15,000
<font color=#00ff00>绿色</font>的文字
""".encode("utf-8"))

# Code page 936, CR LF, no line break after the last character.
gbk = lines("""1
00:00:01,000 --> 00:00:02,000
简体中文字幕

2
00:00:03,000 --> 00:00:04,500
这是用代码页936编码的文件""", "\r\n").encode("gbk")
try:
    gbk.decode("utf-8")
    raise SystemExit("gbk.srt must not be valid UTF-8")
except UnicodeDecodeError:
    pass
write("gbk.srt", gbk)

# Old Mac line ends.
write("cr_only.srt", lines("""1
00:00:01,000 --> 00:00:02,000
Line one
Line two

2
00:00:03,000 --> 00:00:04,000
Third
""", "\r").encode("ascii"))

# Every kind of break, and times with a '.' fraction.
write("mixed_endings.srt", (
    "1\r\n00:00:01,000 --> 00:00:02,000\nA\rB\n\r\n\r"
    "2\n\r00:00:03.5 --> 00:00:04.25\r\nC\n\n"
    "3\r00:00:05,000 --> 00:00:06,000\r\nD\n").encode("ascii"))

# The last entry's text ends the file: no line break, no blank line.
write("no_trailing_blank.srt", lines("""1
00:00:01,000 --> 00:00:02,000
First

2
00:00:02,500 --> 00:00:04,000
Second and last""", "\r\n").encode("ascii"))

# ASS: its styles header is not "[V4 Styles]", so its lines stay in the
# script information; events out of order, a comment, overrides and escapes.
write("styles_v4plus.ass", b"\xef\xbb\xbf" + lines(r"""[Script Info]
; Written by hand for the tests
Title: 测试
ScriptType: v4.00+
PlayResX: 1280
PlayResY: 720

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Microsoft YaHei,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,10,10,20,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,{\c&H00FFFF&}黄色的第一句, 带逗号
Dialogue: 0,0:00:04.00,0:00:06.00,Default,,0,0,0,,第一行\N第二行
Comment: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,这是注释
Dialogue: 0,0:00:07.00,0:00:09.00,Default,,0,0,0,,{\i1}斜体{\i0}和{\c&H0000FF&}红色
Dialogue: 0,0:00:02.00,0:00:02.50,Default,,0,0,0,,乱序的一句
Dialogue: 0,0:01:00.5,0:01:02.25,Default,,0,0,0,,{\r}最后 A\hB
""", "\r\n").encode("utf-8"))

# SSA v4: "Marked" instead of "Layer", a time without fraction.
write("v4.ssa", lines(r"""[Script Info]
Title: SSA v4 sample
ScriptType: v4.00

[V4 Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, Encoding
Style: Default,Arial,20,16777215,65535,65535,-2147483640,-1,0,1,1,2,2,30,30,30,0,0

[Events]
Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: Marked=0,0:00:01.00,0:00:03.50,Default,,0000,0000,0000,,Hello, world
Dialogue: Marked=0,0:00:04.00,0:00:05.00,Default,,0000,0000,0000,,{\c&HFF0000&}Blue line\nsecond
Dialogue: Marked=0,0:00:06,0:00:07.00,Default,,0000,0000,0000,,No fraction: dropped
Dialogue: Marked=0,0:00:08.00,0:00:10.00,Default,,0000,0000,0000,,The end
""", "\r\n").encode("ascii"))

# Samples: one short scene, in Chinese, in English and as a bilingual ASS.
TIMES = [
    ("00:00:01,200", "00:00:03,800"), ("00:00:04,300", "00:00:07,000"),
    ("00:00:07,600", "00:00:10,400"), ("00:00:11,000", "00:00:13,500"),
    ("00:00:14,000", "00:00:17,200"), ("00:00:17,800", "00:00:20,000"),
    ("00:00:21,000", "00:00:24,500"), ("00:00:25,200", "00:00:28,000"),
    ("00:00:28,600", "00:00:31,000"), ("00:00:32,000", "00:00:35,500"),
    ("00:00:36,000", "00:00:39,000"), ("00:00:40,000", "00:00:43,600"),
    ("00:00:44,500", "00:00:47,000"), ("00:00:47,800", "00:00:51,000"),
    ("00:00:52,000", "00:00:55,500"), ("00:00:56,000", "00:00:59,800"),
    ("00:01:00,500", "00:01:04,000"), ("00:01:04,600", "00:01:07,000"),
    ("00:01:08,000", "00:01:12,000"), ("00:01:13,000", "00:01:16,000"),
]
CHINESE = [
    "下雨了，夜市还开着吗？",
    "开着呢。越下雨，人越多。",
    "你闻到了吗？是烤红薯的味道。",
    "<i>（远处传来叫卖声）</i>",
    "老板，来两碗馄饨，一碗不要香菜。",
    "好嘞，马上就来！",
    "你还记得我们第一次来这儿吗？\n那时候这条街只有三个摊位。",
    "记得。你把伞忘在了糖葫芦摊上。",
    "那把伞后来再也没找回来。",
    '<font color="#FFD700">馄饨来了，小心烫！</font>',
    "谢谢。这汤还是和以前一样。",
    "有些东西变了，\n有些东西一直都在。",
    "雨好像小了。",
    "吃完我们去河边走走吧。",
    "<b>灯都亮了。</b>",
    "你看，桥上的灯倒映在水里，\n像另一条街。",
    "明年我们还来这里，好不好？",
    "好。说定了。",
    "<i>（雨停了，夜市的灯一盏一盏熄灭）</i>",
    "—— 完 ——",
]
ENGLISH = [
    "Is the night market still open in this rain?",
    "It is. The harder it rains, the bigger the crowd.",
    "Can you smell that? Roasted sweet potatoes.",
    "<i>(A vendor calls out in the distance)</i>",
    "Two bowls of wonton soup, please. One without coriander.",
    "Coming right up!",
    "Do you remember the first time we came here?\nThis street had only three stalls then.",
    "I do. You left your umbrella at the candied-fruit stall.",
    "We never found that umbrella again.",
    '<font color="#FFD700">Here\'s your soup. Careful, it\'s hot!</font>',
    "Thank you. The broth tastes just like it used to.",
    "Some things change,\nsome things stay.",
    "The rain is letting up.",
    "Let's walk by the river after we eat.",
    "<b>The lights are on.</b>",
    "Look, the lights on the bridge shine in the water,\nlike another street.",
    "Shall we come back here next year?",
    "Yes. It's a promise.",
    "<i>(The rain stops; the market lights go out one by one)</i>",
    "- The End -",
]


def srt(texts, ending):
    blocks = []
    for number, ((start, end), text) in enumerate(zip(TIMES, texts), 1):
        blocks.append(f"{number}\n{start} --> {end}\n{text}\n")
    return lines("\n".join(blocks) + "\n", ending)


write("samples/night_market.chs.srt", b"\xef\xbb\xbf" + srt(CHINESE, "\r\n").encode("utf-8"))
write("samples/night_market.en.srt", srt(ENGLISH, "\n").encode("utf-8"))


def ass_time(srt_time):
    hours, minutes, rest = srt_time.split(":")
    seconds, millis = rest.split(",")
    return f"{int(hours)}:{minutes}:{seconds}.{millis[:2]}"


def plain(text):
    for tag in ("<i>", "</i>", "<b>", "</b>", '<font color="#FFD700">', "</font>"):
        text = text.replace(tag, "")
    return text.replace("\n", " ")


events = []
for (start, end), chinese, english in zip(TIMES, CHINESE, ENGLISH):
    lead = ""
    if chinese.startswith("<i>"):
        lead = r"{\c&HC0C0C0&\i1}"   # stage directions in grey
    elif chinese.startswith("<font"):
        lead = r"{\c&H00D7FF&}"      # the vendor in gold
    text = lead + plain(chinese) + r"\N{\fs30}" + plain(english)
    events.append(f"Dialogue: 0,{ass_time(start)},{ass_time(end)},Default,,0,0,0,,{text}")

write("samples/night_market.bilingual.ass", b"\xef\xbb\xbf" + lines("""[Script Info]
Title: 夜市 / The Night Market
ScriptType: v4.00+
PlayResX: 1920
PlayResY: 1080
WrapStyle: 0

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Microsoft YaHei,54,&H00FFFFFF,&H000000FF,&H00202020,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,40,40,40,134

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
""" + "\n".join(events) + "\n", "\r\n").encode("utf-8"))
