#!/usr/bin/env python3
"""Writes the benchmark sample: web-address lines of a realistic mix, the same bytes for the same
seed and size (standard library only; random.Random gives the same sequence on every CPython 3).

    bench/make_sample.py --size 1G -o /tmp/quillon-bench/sample-1G.txt
    bench/make_sample.py --lines 20000 > small.txt
    bench/make_sample.py --size 100M --seed 7 -o other.txt

Sizes: a plain number is bytes; K, M, G are powers of 1024. The file ends at a line end and is
never larger than the size asked for. Lines end with LF.

The mix, per line (approximate shares):
  - scheme "https://" 66 %, "http://" 31 %, none ("www.site.de/...") 2 %, "ftp://" 0.5 %;
  - host: a subdomain ("www." 42 %, none 30 %, then m., blog., shop., mail., cdn., two levels
    such as img.cdn.) before a site name drawn by popularity (a few sites are very common, most
    are rare) and its ending: .com 44 %, then .net, .org, .de, .ru, .uk, ... about 250 endings,
    some as second-level forms (.co.uk, .com.br, .com.au); 0.4 % carry a port, 0.3 % are upper
    case (no lower-case mask matches them);
  - path of 0 to 6 segments (6 % of lines end at the host without "/"): words, dates, numbers,
    slugs such as how-to-fix-the-boiler.html, files such as img_2041.jpg;
  - a query string on 25 % of lines, 1 % of those holding another raw address (?url=http://...),
    so one line can contain two endings; 1.5 % with a non-ASCII (UTF-8) segment, 2 % with a
    percent-encoded one;
  - odd lines, 1.5 % in all: e-mail addresses and mailto: links, numeric IP hosts, addresses
    without scheme or path, protocol-relative //host/ links, an address inside a sentence, very
    long query tokens, trailing blanks; 0.1 % empty lines.
Lines average about 61 bytes (1 GiB is about 17.5 million lines). With the 30 default masks
three lines in four match a mask (".com/" alone about 40 %), one in a thousand two masks.
"""

import argparse
import bisect
import itertools
import random
import string
import sys

# Endings with their share of sites (percent); a tuple splits its share over second-level forms.
ENDINGS = [
    ("com", 58.0), ("net", 4.8), ("org", 4.6), ("de", 3.6), ("ru", 3.1),
    (("co.uk", "uk", "org.uk", "ac.uk"), 2.5), (("com.br", "br"), 1.5), (("cn", "com.cn"), 1.5),
    ("fr", 1.3), (("jp", "co.jp", "ne.jp"), 1.2), ("nl", 1.2), ("it", 1.1), ("pl", 1.0),
    (("com.au", "au", "edu.au"), 1.0), ("info", 0.9), (("in", "co.in"), 0.8), ("io", 0.7),
    ("es", 0.7), ("ca", 0.7), ("xyz", 0.6), ("edu", 0.6), ("eu", 0.5), ("ch", 0.5),
    (("ua", "com.ua"), 0.5), ("co", 0.5), ("cz", 0.5), ("se", 0.5), ("be", 0.4), ("at", 0.4),
    ("gov", 0.4), ("us", 0.4), ("me", 0.4), ("ir", 0.4), (("kr", "co.kr"), 0.35), ("tv", 0.3),
    ("dk", 0.3), ("no", 0.3), (("tr", "com.tr"), 0.3), (("mx", "com.mx"), 0.3), ("co.za", 0.3),
    ("ro", 0.3), ("vn", 0.3), ("top", 0.3), ("online", 0.3), ("fi", 0.25), ("biz", 0.25),
    ("com.ar", 0.25), ("gr", 0.25), ("hu", 0.25), ("pt", 0.25), ("id", 0.25), ("com.tw", 0.25),
    ("sk", 0.2), ("co.nz", 0.2), ("site", 0.2), ("bg", 0.15), ("kz", 0.15), ("by", 0.15),
    ("hk", 0.15), ("sg", 0.15), ("my", 0.15), ("co.il", 0.15), ("shop", 0.15), ("app", 0.15),
    ("cl", 0.12), ("dev", 0.12), ("ai", 0.12), ("lt", 0.12), ("ie", 0.12), ("rs", 0.1),
    ("hr", 0.1), ("si", 0.1), ("lv", 0.1), ("ee", 0.1), ("th", 0.1), ("ph", 0.1), ("cc", 0.1),
    ("store", 0.1), ("club", 0.1), ("tech", 0.1), ("mil", 0.03), ("xxx", 0.01),
]
# The rest of the country codes and newer endings share a small equal weight each.
RARE_ENDINGS = """
ae am ar az ba bd bo cr cu cy do dz ec eg ge gt hn is jo ke kg kh lb li lk lu ma mc md mk mn mo
mt mu mz ng ni np om pa pe pk pr py qa sa sn su sv tj tm tn tz ug uy uz ve ws ye zm zw fm to ly
gg im je la nu tk ac cx pro mobi asia name travel jobs space website fun icu vip work art cloud
digital agency media link click today world life email network group studio design games wiki
page win review stream science host press zone city company services systems academy school blog
news live
""".split()
RARE_WEIGHT = 0.025

SUBDOMAINS = [
    ("www.", 42), ("", 30), ("m.", 3), ("blog.", 2), ("shop.", 1.5), ("mail.", 1), ("news.", 1.5),
    ("en.", 1.2), ("de.", 0.6), ("ru.", 0.6), ("api.", 0.8), ("cdn.", 1), ("static.", 0.8),
    ("img.", 0.8), ("forum.", 1), ("docs.", 0.7), ("support.", 0.6), ("app.", 0.6), ("my.", 0.6),
    ("mobile.", 0.4), ("store.", 0.5), ("img.cdn.", 0.3), ("eu.api.", 0.2), ("s3.static.", 0.2),
]

SYLLABLES = """
al an bo ca da el fi go ha in jo ka le ma ni or pa qu ra si ta ul ve wo xa yo za
sun sky star moon blue red gold green sea rock wood river stone iron
net web soft data link hub lab box cloud byte code pixel nova zen
shop mart deal store trade market city town home house land farm
news press daily post times media radio tv film photo music art
auto car moto bike travel tour hotel trip food cook chef bake fit
""".split()
WORDS = """
news blog article articles category tag tags page pages post posts archive search user users
profile account login register cart checkout product products item items catalog shop store sale
deals help about contact faq support docs download downloads files media images img uploads assets
static css js api v1 v2 video videos watch forum topic thread comments feed rss wiki events map
gallery photos library research education courses lesson public data reports list top best new
latest popular world sport science business politics culture travel food health life style music
movies games en de fr es ru it pl pt ja zh wp-content wp-includes themes plugins cgi-bin admin
""".split()
SLUG_WORDS = """
how to the a of and in for with best new top guide review fix make your why what is are free
cheap easy fast home garden kitchen recipe cake bread summer winter city park trip car phone
laptop price buy sell rent job work money bank tax health diet sleep dog cat kids school
""".split()
EXTENSIONS = ["html", "html", "htm", "php", "php", "aspx", "jsp", "jpg", "png", "gif", "pdf",
              "zip", "xml", "json", "js", "css", "mp4", "txt"]
QUERY_KEYS = ["id", "page", "p", "q", "s", "ref", "lang", "sort", "utm_source", "utm_medium",
              "utm_campaign", "session", "sid", "cat", "tab", "view", "from", "item", "limit"]
NON_ASCII = """
новости каталог поиск контакты über-uns straße öffnungszeiten café société réseau niño canción
łódź wiadomości zprávy haberler ειδήσεις 新闻 产品 搜索 ニュース 検索 뉴스 أخبار חדשות ข่าว
""".split()
TOKEN_CHARS = string.ascii_uppercase + string.ascii_lowercase + string.digits
FIRST_NAMES = ["anna", "ivan", "maria", "john", "li.wei", "olga", "peter", "sara", "tom", "yuki",
               "info", "admin", "sales", "support", "office", "noreply"]


def parse_size(text):
    units = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper().removesuffix("IB").removesuffix("B")
    unit = text[-1] if text and text[-1] in "KMG" else ""
    return int(float(text[: len(text) - len(unit)]) * units[unit])


class Picker:
    """Draws from weighted items with one random number and a binary search."""

    def __init__(self, rng, weighted):
        self.rng = rng
        self.items = [item for item, _ in weighted]
        self.bounds = list(itertools.accumulate(weight for _, weight in weighted))

    def __call__(self):
        x = self.rng.random() * self.bounds[-1]
        return self.items[bisect.bisect_right(self.bounds, x)]


class Sample:
    def __init__(self, seed):
        rng = self.rng = random.Random(seed)
        endings = []
        for ending, weight in ENDINGS:
            forms = ending if isinstance(ending, tuple) else (ending,)
            # the first form is the usual one: it takes half the share, the others split the rest
            shares = [0.5] + [0.5 / (len(forms) - 1)] * (len(forms) - 1) if len(forms) > 1 else [1]
            endings += [(form, weight * share) for form, share in zip(forms, shares)]
        endings += [(ending, RARE_WEIGHT) for ending in RARE_ENDINGS]
        pick_ending = Picker(rng, endings)
        self.subdomain = Picker(rng, SUBDOMAINS)

        # 200,000 sites, popularity falling as 1/rank^0.85: the first hundred take about a tenth of
        # the lines, and most sites turn up a handful of times in a million lines.
        sites = set()
        while len(sites) < 200_000:
            sites.add(self._site_name() + "." + pick_ending())
        self.sites = sorted(sites)
        rng.shuffle(self.sites)
        self.site_bounds = list(itertools.accumulate(1 / (rank + 1) ** 0.85
                                                     for rank in range(len(self.sites))))
        self.schemes = ["https://", "http://", "", "ftp://"]
        self.scheme_bounds = list(itertools.accumulate([66, 31, 2, 0.5]))
        # Pools of paths (6 % none) and query strings (75 % none) that the lines draw from.
        self.paths = [self.path() if rng.random() < 0.94 else "" for _ in range(200_000)]
        self.queries = [self.query() if rng.random() < 0.25 else "" for _ in range(200_000)]

    def _site_name(self):
        rng = self.rng
        r = rng.random()
        if r < 0.55:
            return "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 3)))
        if r < 0.80:
            return rng.choice(SYLLABLES) + "-" + rng.choice(SLUG_WORDS + SYLLABLES)
        if r < 0.95:
            return rng.choice(SYLLABLES) + rng.choice(SYLLABLES) + str(rng.randint(1, 999))
        return "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789")
                       for _ in range(rng.randint(3, 9)))

    def host(self):
        rng = self.rng
        site = self.sites[bisect.bisect_right(self.site_bounds,
                                              rng.random() * self.site_bounds[-1])]
        host = self.subdomain() + site
        r = rng.random()
        if r < 0.004:
            host += ":" + rng.choice(["8080", "8443", "3000", "81", "8000"])
        elif r < 0.007:
            host = host.upper()
        return host

    def segment(self):
        rng = self.rng
        r = rng.random()
        if r < 0.55:
            return rng.choice(WORDS)
        if r < 0.67:
            return str(rng.randint(1, 999_999))
        if r < 0.75:
            return f"{rng.randint(2009, 2026)}/{rng.randint(1, 12):02d}"
        if r < 0.95:
            return "-".join(rng.choice(SLUG_WORDS) for _ in range(rng.randint(3, 7)))
        if r < 0.985:
            return rng.choice(WORDS) + "_" + str(rng.randint(1, 9999))
        if r < 0.99:
            return "~" + rng.choice(FIRST_NAMES).split(".")[0]
        return rng.choice(SYLLABLES).upper() + str(rng.randint(1, 99))

    def path(self):
        rng = self.rng
        depth = min(1 + int(rng.expovariate(0.38)), 7)
        parts = [self.segment() for _ in range(depth)]
        r = rng.random()
        if r < 0.015:
            parts.append(rng.choice(NON_ASCII))
        elif r < 0.035:
            parts.append("".join(f"%{b:02X}" for b in rng.choice(NON_ASCII).encode()))
        r = rng.random()
        if r < 0.35:
            leaf = rng.choice(["index", "default", "main", "view", "show", "page"]
                              if rng.random() < 0.4 else WORDS + SLUG_WORDS)
            if rng.random() < 0.3:
                leaf += "_" + str(rng.randint(1, 9999))
            parts.append(leaf + "." + rng.choice(EXTENSIONS))
        elif r < 0.55:
            return "/" + "/".join(parts) + ("/" if parts else "")
        return "/" + "/".join(parts)

    def query(self):
        rng = self.rng
        if rng.random() < 0.01:
            return "?url=" + self.address(query=False)
        pairs = []
        for _ in range(1 + min(int(rng.expovariate(1.1)), 5)):
            key = rng.choice(QUERY_KEYS)
            r = rng.random()
            if r < 0.45:
                value = str(rng.randint(0, 99_999))
            elif r < 0.8:
                value = rng.choice(WORDS + SLUG_WORDS)
            else:
                value = "%08x" % rng.getrandbits(32)
            pairs.append(key + "=" + value)
        return "?" + "&".join(pairs)

    def address(self, query=True):
        rng = self.rng
        r = rng.random()
        scheme = ("https://" if r < 0.66 else "http://" if r < 0.97
                  else "ftp://" if r < 0.975 else "")
        host = self.host()
        if not scheme and not host.startswith("www."):
            host = "www." + host
        line = scheme + host
        if rng.random() < 0.94:
            line += self.path()
        if query and rng.random() < 0.25:
            line += self.query()
        return line

    def odd(self):
        rng = self.rng
        r = rng.random()
        if r < 0.35:
            address = rng.choice(FIRST_NAMES) + "@" + self.host().split(".", 1)[-1]
            return ("mailto:" + address) if rng.random() < 0.3 else address
        if r < 0.50:
            ip = ".".join(str(rng.randint(1, 254)) for _ in range(4))
            return f"http://{ip}:{rng.choice([80, 8080, 8000, 3128])}{self.path()}"
        if r < 0.62:
            return self.host()
        if r < 0.74:
            return "//" + self.host() + self.path()
        if r < 0.86:
            return f"see {self.address()} for {rng.choice(SLUG_WORDS)} details"
        if r < 0.93:
            token = "".join(rng.choice(TOKEN_CHARS) for _ in range(rng.randint(200, 700)))
            return self.address(query=False) + "?token=" + token
        return self.address() + rng.choice([" ", "  ", "\t"])

    def lines(self, count):
        """count lines, drawn in one batch: the common parts come from pools built once, so a
        gigabyte takes minutes, not a quarter of an hour."""
        rng = self.rng
        choices = rng.choices
        hosts = choices(self.sites, cum_weights=self.site_bounds, k=count)
        subdomains = choices(self.subdomain.items, cum_weights=self.subdomain.bounds, k=count)
        schemes = choices(self.schemes, cum_weights=self.scheme_bounds, k=count)
        paths = choices(self.paths, k=count)
        queries = choices(self.queries, k=count)
        out = []
        for scheme, subdomain, host, path, query in zip(schemes, subdomains, hosts, paths, queries):
            r = rng.random()
            if r < 0.016:
                out.append("" if r < 0.001 else self.odd())
                continue
            if r < 0.02:
                host += ":" + rng.choice(["8080", "8443", "3000", "81", "8000"])
            elif r < 0.023:
                subdomain, host = subdomain.upper(), host.upper()
            if not scheme and not subdomain.startswith("www."):
                subdomain = "www." + subdomain
            if query and not path:
                path = "/"
            out.append(scheme + subdomain + host + path + query)
        return out


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    amount = parser.add_mutually_exclusive_group(required=True)
    amount.add_argument("--size", help="largest size in bytes (K, M, G: powers of 1024)")
    amount.add_argument("--lines", type=int, help="number of lines")
    parser.add_argument("--seed", type=int, default=1213)
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    args = parser.parse_args()

    limit = parse_size(args.size) if args.size else None
    sample = Sample(args.seed)
    out = open(args.output, "wb") if args.output else sys.stdout.buffer
    written = lines = 0
    with out:
        while args.lines is None or lines < args.lines:
            count = 10_000 if args.lines is None else min(10_000, args.lines - lines)
            data = ("\n".join(sample.lines(count)) + "\n").encode()
            if limit is not None and written + len(data) > limit:
                # the last batch: up to the last line end that fits
                data = data[: data.rfind(b"\n", 0, limit - written + 1) + 1]
                out.write(data)
                break
            out.write(data)
            written += len(data)
            lines += count


if __name__ == "__main__":
    main()
