# Date-time arithmetic on texts: 10^6 additions of one second, each parsing the previous text
# and formatting a new one.
from datetime import datetime, timedelta

FORM = "%Y:%m:%d:%H:%M:%S"


def main():
    step = timedelta(seconds=1)
    strptime = datetime.strptime
    t = "2024:01:01:00:00:00"
    for _ in range(1000000):
        t = (strptime(t, FORM) + step).strftime(FORM)
    return t


print(main())
