# The places of the window that the end-to-end runs click and look at, in
# window units (the layout at 100 %; the tab's pages start at 30,30). Each
# line names the control it belongs to, and tests/e2e/points_test.cpp checks
# it against the form (ui/form.cpp):
#   centre: C   the middle of control C, where a click lands
#   inside: C   a point or box "x y w h" within C
#   box: C      exactly C's rectangle, "x y w h"
#   blank: N    on no control of page N
QUICK="220 379"                  # centre: 按钮_快速安装
CUSTOM_LINK="220 432"            # centre: 标签_自定义安装
BACK_LINK="220 452"              # centre: 标签_返回快速安装
CLOSE="383 57"                   # centre: 图片按钮_退出
RUN="220 375"                    # centre: 按钮_运行
BLANK="220 300"                  # blank: 0
CUSTOM_LINK_BOX="130 420 180 24" # inside: 标签_自定义安装
BANNER_PROBE="50 60"             # inside: 图片框EX1
BUTTON_LEFT_PROBE="115 379"      # inside: 按钮_快速安装
BUTTON_LOW_PROBE="220 400"       # inside: 按钮_快速安装
HINT_BOX="40 370 360 40"         # box: 标签_提示文本
PERCENT_BOX="169 227 102 58"     # box: 标签_进度
