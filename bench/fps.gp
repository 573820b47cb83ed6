# SPDX-License-Identifier: GPL-2.0-or-later
# Frames per second of every whole-frame case, one bar per thread count.
# usage: gnuplot -e "data='fps.dat'; out='fps.png'" fps.gp
set terminal pngcairo size 1400,700 font ",10"
set output out
set title "Frames per second per filter case and thread count (log scale)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set ylabel "frames per second"
set xtics rotate by -35 left
set key top right
set grid ytics
set bmargin 9
set rmargin 12
set termoption noenhanced
plot for [col=2:*] data using col:xtic(1) title columnheader(col)
