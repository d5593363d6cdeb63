# Puts the options' list (OPTIONS, a file the table printed) into the manual
# page (IN, configured already) and writes OUT.
file(READ ${IN} page)
file(READ ${OPTIONS} options)
string(REPLACE "@OMBRIX_OPTIONS@\n" "${options}" page "${page}")
file(WRITE ${OUT} "${page}")
