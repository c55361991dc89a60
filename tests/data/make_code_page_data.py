#!/usr/bin/env python3
"""Writes SubRip files in seven legacy code pages, each beside its UTF-8 twin
(legacy_<name>.srt and legacy_<name>.utf8.srt), and short files of six of
them (legacy_short_<name>.srt), and long English files with a few words of
GBK or Big5 (legacy_few_words_<name>.srt). The files are committed; run
this again only to change them (python3 tests/data/make_code_page_data.py).

Each legacy file must read as its twin through the code page, so none may be
taken for UTF-8. The double-byte ones are checked to hold byte pairs that are
well-formed UTF-8 by chance, as real text in them does, so that the files test
the UTF-8 decision and not only the first invalid byte; the Chinese ones also
hold short lines ("谢谢", "什么?", "聽!") that are well-formed UTF-8 as a whole. Every file ends with a
non-ASCII character and no line break: the last bytes look like a cut-off
UTF-8 sequence."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))

# (name, Python codec, entries); an entry's lines are joined by a line break.
FILES = [
    ("gbk", "cp936", [
        "今天晚上我们去夜市吃小吃，\n然后沿着河边散步回家。",
        "你知道他为什么没有来参加会议吗？",
        "这部电影讲述了一个年轻人离开家乡去大城市追求梦想的故事。",
        "请把窗户关上，外面下雨了。",
        "谢谢",
        "什么?",
        "火车晚点了二十分钟",
    ]),
    ("big5", "cp950", [
        "今天晚上我們去夜市吃小吃，\n然後沿著河邊散步回家。",
        "你知道他為什麼沒有來參加會議嗎？",
        "這部電影講述了一個年輕人離開家鄉去大城市追求夢想的故事。",
        "請把窗戶關上，外面下雨了。",
        "聽!",
        "火車誤點了二十分鐘",
    ]),
    ("shift_jis", "cp932", [
        "今日は天気がいいので、\n公園まで散歩に行きましょう。",
        "彼はなぜ会議に来なかったのですか？",
        "この映画は、故郷を離れて大都会で夢を追いかける若者の物語です。",
        "窓を閉めてください、外は雨が降っています。",
        "電車が二十分遅れました",
    ]),
    ("cp1250", "cp1250", [
        "Příliš žluťoučký kůň úpěl ďábelské ódy.",
        "Dnes večer půjdeme na trh\na potom se projdeme podél řeky.",
        "Zażółć gęślą jaźń.",
        "Árvíztűrő tükörfúrógép.",
        "Proč nepřišel? Čekali jsme na něj celý večer, ten kůň",
    ]),
    # Korean and Russian: text whose bytes also read as Chinese characters,
    # for the choice between GBK and Big5 to keep away from.
    ("euc_kr", "cp949", [
        "오늘 밤에 우리는 야시장에 가서\n강을 따라 걸어서 집에 갈 거예요.",
        "그가 왜 회의에 오지 않았는지 알아요?",
        "이 영화는 고향을 떠나 대도시에서 꿈을 좇는 젊은이의 이야기입니다.",
        "창문 좀 닫아 주세요, 밖에 비가 와요.",
        "기차가 이십 분 늦었어요",
    ]),
    ("cp1251", "cp1251", [
        "Сегодня вечером мы пойдём на ночной рынок,\nа потом погуляем вдоль реки.",
        "Ты знаешь, почему он не пришёл на собрание?",
        "Этот фильм рассказывает о юноше, который уехал в большой город за мечтой.",
        "Закрой, пожалуйста, окно, на улице дождь.",
        "Поезд опоздал на двадцать минут",
    ]),
    ("cp1252", "cp1252", [
        "Le cœur déçu mais l'âme plutôt naïve,\nLouÿs rêva de crapaüter en canoë.",
        "Où est la gare ? Ça m'est égal.",
        "Müller aß süße Äpfel über dem Fluß.",
        "¿Dónde está el señor? ¡Qué día más bonito!",
        "On se retrouve demain matin au Café",
    ]),
]


# Short files, a line or two, whose few non-ASCII bytes partly pass for UTF-8
# ("谢谢" in GBK, "NOËL…" and "PŘÍŠTĚ…" as capitals before an ellipsis): each
# must still go to its code page.
SHORT_FILES = [
    ("gbk", "cp936", ["谢谢", "什么？"]),
    ("big5", "cp950", ["謝謝", "沒問題"]),
    ("shift_jis", "cp932", ["はい", "ありがとう"]),
    ("cp1250", "cp1250", ["PROČ…", "VÝBORNĚ…"]),
    ("cp1251", "cp1251", ["Стой!", "ВІН…"]),
    ("cp1252", "cp1252", ["ARRÊTÉ…", "Oui, CAFÉ…"]),
]


def time(ms):
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def srt(entries):
    parts = []
    for i, text in enumerate(entries):
        start = 1000 + 3000 * i
        parts.append("%d\r\n%s --> %s\r\n%s" % (i + 1, time(start), time(start + 2500),
                                                text.replace("\n", "\r\n")))
    return "\r\n\r\n".join(parts)  # no break after the last character


def well_formed_utf8_runs(data):
    """Stretches of non-ASCII bytes that are well-formed UTF-8 as they stand."""
    count = 0
    for run in re.findall(rb"[\x80-\xff]+", data):
        try:
            run.decode("utf-8")
            count += 1
        except UnicodeDecodeError:
            pass
    return count


def well_formed_utf8_pairs(data):
    """Two-byte sequences well-formed as UTF-8, wherever they sit."""
    return len(re.findall(rb"[\xc2-\xdf][\x80-\xbf]", data))


def write(name, text, data):
    with open(os.path.join(HERE, "legacy_%s.srt" % name), "wb") as f:
        f.write(data)
    with open(os.path.join(HERE, "legacy_%s.utf8.srt" % name), "wb") as f:
        f.write(text.encode("utf-8"))


# A long file of English with a few words of Chinese, in each script.
ENGLISH = ["Where are you going tonight?", "To the night market, with friends.",
           "Take an umbrella, it may rain.", "I will. See you tomorrow."] * 6
FEW_WORDS_FILES = [
    ("gbk", "cp936", ENGLISH + ["谢谢", "你好，朋友"]),
    ("big5", "cp950", ENGLISH + ["謝謝", "沒問題"]),
]

for name, codec, entries in FEW_WORDS_FILES:
    text = srt(entries)
    write("few_words_" + name, text, text.encode(codec))

for name, codec, entries in SHORT_FILES:
    text = srt(entries)
    data = text.encode(codec)
    if name in ("gbk", "cp1250", "cp1252") and well_formed_utf8_runs(data) == 0:
        raise SystemExit("short " + name + " holds no run that passes for UTF-8")
    print("short %s: %d bytes, %d runs that pass for UTF-8" %
          (name, len(data), well_formed_utf8_runs(data)))
    write("short_" + name, text, data)

for name, codec, entries in FILES:
    text = srt(entries)
    data = text.encode(codec)
    try:
        data.decode("utf-8")
        raise SystemExit(name + " must not be valid UTF-8")
    except UnicodeDecodeError:
        pass
    if codec in ("cp936", "cp950", "cp932") and well_formed_utf8_pairs(data) == 0:
        raise SystemExit(name + " holds no byte pair that passes for UTF-8")
    if codec in ("cp936", "cp950") and well_formed_utf8_runs(data) == 0:
        raise SystemExit(name + " holds no line that passes for UTF-8")
    if data[-1] < 0x80:
        raise SystemExit(name + " must end with a non-ASCII byte")
    print("%s: %d bytes, %d runs that pass for UTF-8, %d pairs" %
          (name, len(data), well_formed_utf8_runs(data), well_formed_utf8_pairs(data)))
    write(name, text, data)
