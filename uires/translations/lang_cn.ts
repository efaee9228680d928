<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>MacroWindow</name>
    <message>
        <source>Key assignment</source>
        <translation>按键设置</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>宏</translation>
    </message>
    <message>
        <source>Recorded keys</source>
        <translation>录制的按键</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>Macro groups</source>
        <translation>宏分组</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新建</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Key code</source>
        <translation>键码</translation>
    </message>
    <message>
        <source>Key name</source>
        <translation>键名</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Delay (ms)</source>
        <translation>延时(毫秒)</translation>
    </message>
    <message>
        <source>Repeat count</source>
        <translation>重复次数</translation>
    </message>
    <message>
        <source>Record delays</source>
        <translation>记录延时</translation>
    </message>
    <message>
        <source>Fixed delay</source>
        <translation>固定延时</translation>
    </message>
    <message>
        <source>No delay</source>
        <translation>无延时</translation>
    </message>
    <message>
        <source>Delay between keys</source>
        <translation>按键间隔</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> 毫秒</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>开始录制</translation>
    </message>
    <message>
        <source>Play mode</source>
        <translation>播放方式</translation>
    </message>
    <message>
        <source>Play the set number of times</source>
        <translation>按设定次数播放</translation>
    </message>
    <message>
        <source>Repeat while the key is held</source>
        <translation>按住时重复</translation>
    </message>
    <message>
        <source>Repeat until the key is pressed again</source>
        <translation>重复直到再次按下该键</translation>
    </message>
    <message>
        <source>Repeat until another key is pressed</source>
        <translation>重复直到按下其他键</translation>
    </message>
    <message>
        <source>Repeat until any key is pressed</source>
        <translation>重复直到按下任意键</translation>
    </message>
    <message>
        <source>Single key</source>
        <translation>单键</translation>
    </message>
    <message>
        <source>Press a key on the keyboard: this key will send it instead.</source>
        <translation>在键盘上按下一个键：此键将改为发送该键。</translation>
    </message>
    <message>
        <source>Key to send</source>
        <translation>发送的按键</translation>
    </message>
    <message>
        <source>Choose the function that this key will carry out.</source>
        <translation>选择此键要执行的功能。</translation>
    </message>
    <message>
        <source>Choose the key combination that this key will send.</source>
        <translation>选择此键要发送的组合键。</translation>
    </message>
    <message>
        <source>Capture a key</source>
        <translation>捕获按键</translation>
    </message>
    <message>
        <source>Function key</source>
        <translation>功能键</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Key combination</source>
        <translation>组合键</translation>
    </message>
    <message>
        <source>Combination</source>
        <translation>组合键</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Remove assignment</source>
        <translation>删除设置</translation>
    </message>
    <message>
        <source>No function keys are configured: config.xml lists none.</source>
        <translation>未配置功能键：config.xml 中没有列出。</translation>
    </message>
    <message>
        <source>No key combinations are configured: config.xml lists none.</source>
        <translation>未配置组合键：config.xml 中没有列出。</translation>
    </message>
    <message>
        <source>● Recording</source>
        <translation>● 正在录制</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Choose a macro group, or create one with New.</source>
        <translation>请选择一个宏分组，或用“新建”创建一个。</translation>
    </message>
    <message>
        <source>The chosen macro group is empty: record keys into it first.</source>
        <translation>所选宏分组是空的：请先录制按键。</translation>
    </message>
    <message>
        <source>Press the key that this key will send.</source>
        <translation>请按下此键要发送的按键。</translation>
    </message>
    <message>
        <source>Choose a function key.</source>
        <translation>请选择一个功能键。</translation>
    </message>
    <message>
        <source>Choose a key combination.</source>
        <translation>请选择一个组合键。</translation>
    </message>
    <message>
        <source>This key combination lists no keys.</source>
        <translation>此组合键没有列出任何按键。</translation>
    </message>
    <message>
        <source>Import macro groups</source>
        <translation>导入宏分组</translation>
    </message>
    <message>
        <source>Export macro groups</source>
        <translation>导出宏分组</translation>
    </message>
    <message>
        <source>Macro library (*.xml)</source>
        <translation>宏库 (*.xml)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>%1 could not be imported: %2</source>
        <translation>无法导入 %1：%2</translation>
    </message>
    <message>
        <source>Choose a macro library exported by this program. Your macro groups are unchanged.</source>
        <translation>请选择由本程序导出的宏库。您的宏分组没有改变。</translation>
    </message>
    <message>
        <source>The imported groups could not be saved: %1</source>
        <translation>无法保存导入的分组：%1</translation>
    </message>
    <message>
        <source>Nothing was added. Check that the settings folder can be written, then try again.</source>
        <translation>没有添加任何内容。请检查设置文件夹是否可写，然后重试。</translation>
    </message>
    <message>
        <source>%1 holds no macro groups: nothing was added.</source>
        <translation>%1 中没有宏分组：没有添加任何内容。</translation>
    </message>
    <message>
        <source>Macro groups added: %1 (from %2).</source>
        <translation>已添加宏分组：%1 个（来自 %2）。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; was added as &quot;%2&quot;: the name was taken.</source>
        <translation>“%1”已添加为“%2”：该名称已被使用。</translation>
    </message>
    <message>
        <source>Your other macro groups are unchanged.</source>
        <translation>您的其他宏分组没有改变。</translation>
    </message>
    <message>
        <source>There are no macro groups to export.</source>
        <translation>没有可导出的宏分组。</translation>
    </message>
    <message>
        <source>Macro groups exported: %1 (to %2).</source>
        <translation>已导出宏分组：%1 个（到 %2）。</translation>
    </message>
    <message>
        <source>The macro groups could not be exported: %1</source>
        <translation>无法导出宏分组：%1</translation>
    </message>
    <message>
        <source>Choose a folder you can write to, then try again.</source>
        <translation>请选择一个可写的文件夹，然后重试。</translation>
    </message>
    <message>
        <source>key up</source>
        <translation>抬起</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>键盘</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>多媒体</translation>
    </message>
    <message>
        <source>System</source>
        <translation>系统</translation>
    </message>
    <message>
        <source>Delete the macro group &quot;%1&quot; and its %n recorded key event(s)?</source>
        <translation>删除宏分组“%1”及其 %n 个已录制的按键事件吗？</translation>
    </message>
    <message>
        <source>No key plays it.</source>
        <translation>没有按键使用它。</translation>
    </message>
    <message>
        <source>Played by: %1. When this window closes with OK or Remove assignment, these keys go back to sending their own key.</source>
        <translation>使用它的按键：%1。用“确定”或“删除设置”关闭此窗口后，这些按键恢复发送它们自己的按键。</translation>
    </message>
    <message>
        <source>Cancel in this window brings the group back.</source>
        <translation>在此窗口中按“取消”会恢复该宏分组。</translation>
    </message>
    <message>
        <source>Delete macro group</source>
        <translation>删除宏分组</translation>
    </message>
    <message>
        <source>%1 now: not assigned (sends its own key)</source>
        <translation>%1 当前：未分配（发送它自己的按键）</translation>
    </message>
    <message>
        <source>%1 now: macro &quot;%2&quot;</source>
        <translation>%1 当前：宏“%2”</translation>
    </message>
    <message>
        <source>%1 now: %2</source>
        <translation>%1 当前：%2</translation>
    </message>
    <message>
        <source>Choose a play mode.</source>
        <translation>请选择播放方式。</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>Hide to the notification area</source>
        <translation>隐藏到通知区域</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Backlight</source>
        <translation>背光</translation>
    </message>
    <message>
        <source>Effect</source>
        <translation>灯效</translation>
    </message>
    <message>
        <source>Static</source>
        <translation>常亮</translation>
    </message>
    <message>
        <source>Breathing</source>
        <translation>呼吸</translation>
    </message>
    <message>
        <source>Spectrum cycle</source>
        <translation>光谱循环</translation>
    </message>
    <message>
        <source>Wave</source>
        <translation>波浪</translation>
    </message>
    <message>
        <source>Ripple</source>
        <translation>涟漪</translation>
    </message>
    <message>
        <source>Reactive</source>
        <translation>触发</translation>
    </message>
    <message>
        <source>Raindrops</source>
        <translation>雨滴</translation>
    </message>
    <message>
        <source>Starlight</source>
        <translation>星光</translation>
    </message>
    <message>
        <source>Snake</source>
        <translation>贪吃蛇</translation>
    </message>
    <message>
        <source>Neon</source>
        <translation>霓虹</translation>
    </message>
    <message>
        <source>Aurora</source>
        <translation>极光</translation>
    </message>
    <message>
        <source>Fireworks</source>
        <translation>烟花</translation>
    </message>
    <message>
        <source>Radar</source>
        <translation>雷达</translation>
    </message>
    <message>
        <source>Flow</source>
        <translation>流光</translation>
    </message>
    <message>
        <source>Crossfire</source>
        <translation>交叉火焰</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>脉冲</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>心跳</translation>
    </message>
    <message>
        <source>Ripple trail</source>
        <translation>涟漪拖尾</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>Twinkle</source>
        <translation>闪烁</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>右</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>起点</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>中间</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Profile 1</source>
        <translation>配置 1</translation>
    </message>
    <message>
        <source>Firmware: –</source>
        <translation>固件: –</translation>
    </message>
    <message>
        <source>Click a key on the picture to choose what it does.</source>
        <translation>点击图中按键可设置其功能。</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Side light</source>
        <translation>侧灯</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Rainbow flow</source>
        <translation>彩虹流动</translation>
    </message>
    <message>
        <source>Colour cycle</source>
        <translation>颜色循环</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红色</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>橙色</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>黄色</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>绿色</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>青色</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝色</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>紫色</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>粉色</translation>
    </message>
    <message>
        <source>White</source>
        <translation>白色</translation>
    </message>
    <message>
        <source>The keyboard is not connected. Plug it in again: its key assignments and lighting come back by themselves.</source>
        <translation>键盘未连接。请重新插入：按键设置和灯光会自动恢复。</translation>
    </message>
    <message>
        <source>The side light cannot be set through the wireless receiver: connect the keyboard by its cable.</source>
        <translation>无法通过无线接收器设置侧灯：请用数据线连接键盘。</translation>
    </message>
</context>
<context>
    <name></name>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Please insert USB device!</source>
        <translation>请插入USB设备！</translation>
    </message>
    <message>
        <source>Please insert USB device</source>
        <translation>请插入USB设备</translation>
    </message>
    <message>
        <source>The firmware is already the latest version and no upgrade is required.</source>
        <translation>固件已是最新版本，无需升级。</translation>
    </message>
    <message>
        <source>All settings will be restored, are you sure you want to continue?</source>
        <translation>所有设置都将恢复，确定要继续吗？</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>开始录制</translation>
    </message>
    <message>
        <source>Stop record</source>
        <translation>停止录制</translation>
    </message>
    <message>
        <source>key down</source>
        <translation>按下</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Check firmware</source>
        <translation>检查固件</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Start with the desktop</source>
        <translation>开机自启动</translation>
    </message>
    <message>
        <source>Start with the desktop could not be changed:</source>
        <translation>无法更改开机自启动设置：</translation>
    </message>
    <message>
        <source>Show window</source>
        <translation>显示窗口</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>No Event</source>
        <translation>无事件</translation>
    </message>
    <message>
        <source>Overrun Error</source>
        <translation>溢出错误</translation>
    </message>
    <message>
        <source>POST Fail</source>
        <translation>自检失败</translation>
    </message>
    <message>
        <source>ErrorUndefined</source>
        <translation>未定义错误</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>回车</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>退格</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>空格</translation>
    </message>
    <message>
        <source>Europe 1</source>
        <translation>欧洲键 1</translation>
    </message>
    <message>
        <source>Caps Lock</source>
        <translation>大写锁定</translation>
    </message>
    <message>
        <source>Print Screen</source>
        <translation>截屏</translation>
    </message>
    <message>
        <source>Scroll Lock</source>
        <translation>滚动锁定</translation>
    </message>
    <message>
        <source>Break</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>插入</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Page Up</source>
        <translation>上翻页</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Page Down</source>
        <translation>下翻页</translation>
    </message>
    <message>
        <source>Right Arrow</source>
        <translation>右方向键</translation>
    </message>
    <message>
        <source>Left Arrow</source>
        <translation>左方向键</translation>
    </message>
    <message>
        <source>Down Arrow</source>
        <translation>下方向键</translation>
    </message>
    <message>
        <source>Up Arrow</source>
        <translation>上方向键</translation>
    </message>
    <message>
        <source>Num Lock</source>
        <translation>数字锁定</translation>
    </message>
    <message>
        <source>Keypad /</source>
        <translation>小键盘 /</translation>
    </message>
    <message>
        <source>Keypad *</source>
        <translation>小键盘 *</translation>
    </message>
    <message>
        <source>Keypad -</source>
        <translation>小键盘 -</translation>
    </message>
    <message>
        <source>Keypad +</source>
        <translation>小键盘 +</translation>
    </message>
    <message>
        <source>Keypad Enter</source>
        <translation>小键盘回车</translation>
    </message>
    <message>
        <source>Keypad 1</source>
        <translation>小键盘 1</translation>
    </message>
    <message>
        <source>Keypad 2</source>
        <translation>小键盘 2</translation>
    </message>
    <message>
        <source>Keypad 3</source>
        <translation>小键盘 3</translation>
    </message>
    <message>
        <source>Keypad 4</source>
        <translation>小键盘 4</translation>
    </message>
    <message>
        <source>Keypad 5</source>
        <translation>小键盘 5</translation>
    </message>
    <message>
        <source>Keypad 6</source>
        <translation>小键盘 6</translation>
    </message>
    <message>
        <source>Keypad 7</source>
        <translation>小键盘 7</translation>
    </message>
    <message>
        <source>Keypad 8</source>
        <translation>小键盘 8</translation>
    </message>
    <message>
        <source>Keypad 9</source>
        <translation>小键盘 9</translation>
    </message>
    <message>
        <source>Keypad 0</source>
        <translation>小键盘 0</translation>
    </message>
    <message>
        <source>Keypad .</source>
        <translation>小键盘 .</translation>
    </message>
    <message>
        <source>Europe 2</source>
        <translation>欧洲键 2</translation>
    </message>
    <message>
        <source>App</source>
        <translation>菜单键</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>电源</translation>
    </message>
    <message>
        <source>Keypad =</source>
        <translation>小键盘 =</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>执行</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>菜单</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>选择</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Again</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Volume Up</source>
        <translation>音量加</translation>
    </message>
    <message>
        <source>Volume Dn</source>
        <translation>音量减</translation>
    </message>
    <message>
        <source>Locking Caps Lock</source>
        <translation>锁定式大写锁定</translation>
    </message>
    <message>
        <source>Locking Num Lock</source>
        <translation>锁定式数字锁定</translation>
    </message>
    <message>
        <source>Locking Scroll Lock</source>
        <translation>锁定式滚动锁定</translation>
    </message>
    <message>
        <source>Keypad , </source>
        <translation>小键盘 , </translation>
    </message>
    <message>
        <source>Equal Sign</source>
        <translation>等号</translation>
    </message>
    <message>
        <source>Int'l 1</source>
        <translation>国际键 1</translation>
    </message>
    <message>
        <source>Intl'2</source>
        <translation>国际键 2</translation>
    </message>
    <message>
        <source>Int'l 2</source>
        <translation>国际键 2</translation>
    </message>
    <message>
        <source>Int'l 4</source>
        <translation>国际键 4</translation>
    </message>
    <message>
        <source>Int'l 5</source>
        <translation>国际键 5</translation>
    </message>
    <message>
        <source>Int'l 6</source>
        <translation>国际键 6</translation>
    </message>
    <message>
        <source>Int'l 7</source>
        <translation>国际键 7</translation>
    </message>
    <message>
        <source>Int'l 8</source>
        <translation>国际键 8</translation>
    </message>
    <message>
        <source>Int'l 9</source>
        <translation>国际键 9</translation>
    </message>
    <message>
        <source>Lang 1</source>
        <translation>语言键 1</translation>
    </message>
    <message>
        <source>Lang 2</source>
        <translation>语言键 2</translation>
    </message>
    <message>
        <source>Lang 3</source>
        <translation>语言键 3</translation>
    </message>
    <message>
        <source>Lang 4</source>
        <translation>语言键 4</translation>
    </message>
    <message>
        <source>Lang 5</source>
        <translation>语言键 5</translation>
    </message>
    <message>
        <source>Lang 6</source>
        <translation>语言键 6</translation>
    </message>
    <message>
        <source>Lang 7</source>
        <translation>语言键 7</translation>
    </message>
    <message>
        <source>Lang 8</source>
        <translation>语言键 8</translation>
    </message>
    <message>
        <source>Lang 9</source>
        <translation>语言键 9</translation>
    </message>
    <message>
        <source>Alternate Erase</source>
        <translation>替换擦除</translation>
    </message>
    <message>
        <source>SysReq Attention</source>
        <translation>系统请求</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>Prior</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>Separator</source>
        <translation>分隔符</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>Oper</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Clear Again</source>
        <translation>再次清除</translation>
    </message>
    <message>
        <source>CrSel Props</source>
        <translation>CrSel 属性</translation>
    </message>
    <message>
        <source>ExSel</source>
        <translation>ExSel</translation>
    </message>
    <message>
        <source>Left Control</source>
        <translation>左 Ctrl</translation>
    </message>
    <message>
        <source>Left Shift</source>
        <translation>左 Shift</translation>
    </message>
    <message>
        <source>Left Alt</source>
        <translation>左 Alt</translation>
    </message>
    <message>
        <source>Left GUI</source>
        <translation>左 Win</translation>
    </message>
    <message>
        <source>Right Control</source>
        <translation>右 Ctrl</translation>
    </message>
    <message>
        <source>Right Shift</source>
        <translation>右 Shift</translation>
    </message>
    <message>
        <source>Right Alt</source>
        <translation>右 Alt</translation>
    </message>
    <message>
        <source>Right GUI</source>
        <translation>右 Win</translation>
    </message>
    <message>
        <source>System Power</source>
        <translation>系统电源</translation>
    </message>
    <message>
        <source>System Sleep</source>
        <translation>系统睡眠</translation>
    </message>
    <message>
        <source>System Wake</source>
        <translation>系统唤醒</translation>
    </message>
    <message>
        <source>Scan Next Track</source>
        <translation>下一曲</translation>
    </message>
    <message>
        <source>Scan Previous Track</source>
        <translation>上一曲</translation>
    </message>
    <message>
        <source>Play Pause</source>
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Bass Boost</source>
        <translation>低音增强</translation>
    </message>
    <message>
        <source>Loudness</source>
        <translation>响度</translation>
    </message>
    <message>
        <source>Volume Down</source>
        <translation>音量减</translation>
    </message>
    <message>
        <source>Bass Up</source>
        <translation>低音加</translation>
    </message>
    <message>
        <source>Bass Down</source>
        <translation>低音减</translation>
    </message>
    <message>
        <source>Treble Up</source>
        <translation>高音加</translation>
    </message>
    <message>
        <source>Treble Down</source>
        <translation>高音减</translation>
    </message>
    <message>
        <source>Media Select</source>
        <translation>媒体选择</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>邮件</translation>
    </message>
    <message>
        <source>Calculator</source>
        <translation>计算器</translation>
    </message>
    <message>
        <source>My Computer</source>
        <translation>我的电脑</translation>
    </message>
    <message>
        <source>WWW Search</source>
        <translation>网页搜索</translation>
    </message>
    <message>
        <source>WWW Home</source>
        <translation>浏览器主页</translation>
    </message>
    <message>
        <source>WWW Back</source>
        <translation>网页后退</translation>
    </message>
    <message>
        <source>WWW Forward</source>
        <translation>网页前进</translation>
    </message>
    <message>
        <source>WWW Stop</source>
        <translation>网页停止</translation>
    </message>
    <message>
        <source>WWW Refresh</source>
        <translation>网页刷新</translation>
    </message>
    <message>
        <source>WWW Favorites</source>
        <translation>收藏夹</translation>
    </message>
    <message>
        <source>Mouse Left</source>
        <translation>鼠标左键</translation>
    </message>
    <message>
        <source>Mouse Middle</source>
        <translation>鼠标中键</translation>
    </message>
    <message>
        <source>Mouse Right</source>
        <translation>鼠标右键</translation>
    </message>
    <message>
        <source>Mouse Left Side</source>
        <translation>鼠标左侧键</translation>
    </message>
    <message>
        <source>Mouse Right Side</source>
        <translation>鼠标右侧键</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>I</source>
        <translation>I</translation>
    </message>
    <message>
        <source>J</source>
        <translation>J</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>O</source>
        <translation>O</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>Q</source>
        <translation>Q</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>U</source>
        <translation>U</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>W</source>
        <translation>W</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>=</source>
        <translation>=</translation>
    </message>
    <message>
        <source>[</source>
        <translation>[</translation>
    </message>
    <message>
        <source>]</source>
        <translation>]</translation>
    </message>
    <message>
        <source>\</source>
        <translation>\</translation>
    </message>
    <message>
        <source>;</source>
        <translation>;</translation>
    </message>
    <message>
        <source>'</source>
        <translation>'</translation>
    </message>
    <message>
        <source>`</source>
        <translation>`</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>F4</source>
        <translation>F4</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>F6</source>
        <translation>F6</translation>
    </message>
    <message>
        <source>F7</source>
        <translation>F7</translation>
    </message>
    <message>
        <source>F8</source>
        <translation>F8</translation>
    </message>
    <message>
        <source>F9</source>
        <translation>F9</translation>
    </message>
    <message>
        <source>F10</source>
        <translation>F10</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>F12</source>
        <translation>F12</translation>
    </message>
    <message>
        <source>F13</source>
        <translation>F13</translation>
    </message>
    <message>
        <source>F14</source>
        <translation>F14</translation>
    </message>
    <message>
        <source>F15</source>
        <translation>F15</translation>
    </message>
    <message>
        <source>F16</source>
        <translation>F16</translation>
    </message>
    <message>
        <source>F17</source>
        <translation>F17</translation>
    </message>
    <message>
        <source>F18</source>
        <translation>F18</translation>
    </message>
    <message>
        <source>F19</source>
        <translation>F19</translation>
    </message>
    <message>
        <source>F20</source>
        <translation>F20</translation>
    </message>
    <message>
        <source>F21</source>
        <translation>F21</translation>
    </message>
    <message>
        <source>F22</source>
        <translation>F22</translation>
    </message>
    <message>
        <source>F23</source>
        <translation>F23</translation>
    </message>
    <message>
        <source>F24</source>
        <translation>F24</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Next track</source>
        <translation>下一曲</translation>
    </message>
    <message>
        <source>Previous track</source>
        <translation>上一曲</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>音量加</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>音量减</translation>
    </message>
    <message>
        <source>Browser home</source>
        <translation>浏览器主页</translation>
    </message>
    <message>
        <source>Browser back</source>
        <translation>浏览器后退</translation>
    </message>
    <message>
        <source>Browser forward</source>
        <translation>浏览器前进</translation>
    </message>
    <message>
        <source>Browser refresh</source>
        <translation>浏览器刷新</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>File manager</source>
        <translation>文件管理器</translation>
    </message>
    <message>
        <source>Media player</source>
        <translation>媒体播放器</translation>
    </message>
    <message>
        <source>Copy (Ctrl+C)</source>
        <translation>复制 (Ctrl+C)</translation>
    </message>
    <message>
        <source>Paste (Ctrl+V)</source>
        <translation>粘贴 (Ctrl+V)</translation>
    </message>
    <message>
        <source>Cut (Ctrl+X)</source>
        <translation>剪切 (Ctrl+X)</translation>
    </message>
    <message>
        <source>Undo (Ctrl+Z)</source>
        <translation>撤销 (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Redo (Ctrl+Y)</source>
        <translation>重做 (Ctrl+Y)</translation>
    </message>
    <message>
        <source>Select all (Ctrl+A)</source>
        <translation>全选 (Ctrl+A)</translation>
    </message>
    <message>
        <source>Save (Ctrl+S)</source>
        <translation>保存 (Ctrl+S)</translation>
    </message>
    <message>
        <source>Find (Ctrl+F)</source>
        <translation>查找 (Ctrl+F)</translation>
    </message>
    <message>
        <source>Switch window (Alt+Tab)</source>
        <translation>切换窗口 (Alt+Tab)</translation>
    </message>
    <message>
        <source>Close window (Alt+F4)</source>
        <translation>关闭窗口 (Alt+F4)</translation>
    </message>
    <message>
        <source>Show desktop (Super+D)</source>
        <translation>显示桌面 (Super+D)</translation>
    </message>
    <message>
        <source>Lock screen (Super+L)</source>
        <translation>锁定屏幕 (Super+L)</translation>
    </message>
    <message>
        <source>A newer firmware exists for this keyboard; this program does not install firmware.</source>
        <translation>此键盘有更新的固件；本程序不安装固件。</translation>
    </message>
    <message>
        <source>The keyboard was told to restore its factory settings, but these settings files could not be written:</source>
        <translation>已通知键盘恢复出厂设置，但以下设置文件无法写入：</translation>
    </message>
    <message>
        <source>The factory settings are restored.</source>
        <translation>已恢复出厂设置。</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>恢复出厂设置</translation>
    </message>
    <message>
        <source>Settings not saved</source>
        <translation>设置未保存</translation>
    </message>
    <message>
        <source>%1 could not be saved: %2.</source>
        <translation>%1 无法保存：%2。</translation>
    </message>
    <message>
        <source>The change is in effect until the program ends, but it is not stored. Check that the settings folder can be written (free space, permissions), then make the change again.</source>
        <translation>此更改在程序退出前有效，但没有保存。请检查设置文件夹是否可写（剩余空间、权限），然后重新进行更改。</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>磁盘空间不足</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>the file is read-only</source>
        <translation>文件为只读</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>All settings will be restored (the lighting, every key assignment, and the macro library, which is emptied), are you sure you want to continue?</source>
        <translation>将恢复所有设置（灯光、所有按键分配，以及将被清空的宏库），确定要继续吗？</translation>
    </message>
    <message>
        <source>The keyboard was told to restore its factory settings, but these settings files could not be written:</source>
        <translation>已通知键盘恢复出厂设置，但以下设置文件无法写入：</translation>
    </message>
    <message>
        <source>Keyboard's own setting</source>
        <translation>键盘自身的设置</translation>
    </message>
    <message>
        <source>Keyboard connected</source>
        <translation>键盘已连接</translation>
    </message>
    <message>
        <source>Keyboard not connected</source>
        <translation>键盘未连接</translation>
    </message>
</context>
<context>
    <name>Simulator</name>
    <message>
        <source>Keys</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Press</source>
        <translation>按下</translation>
    </message>
    <message>
        <source>The system received: nothing yet</source>
        <translation>系统收到：暂无</translation>
    </message>
    <message>
        <source>The system received:</source>
        <translation>系统收到：</translation>
    </message>
    <message>
        <source>virtual device</source>
        <translation>虚拟设备</translation>
    </message>
    <message>
        <source>keyboard</source>
        <translation>键盘</translation>
    </message>
    <message>
        <source>Keyboard simulator</source>
        <translation>键盘模拟器</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>Keyboard (cable)</source>
        <translation>键盘（有线）</translation>
    </message>
    <message>
        <source>Wireless receiver</source>
        <translation>无线接收器</translation>
    </message>
    <message>
        <source>The keyboard's lights</source>
        <translation>键盘灯光</translation>
    </message>
    <message>
        <source>Last report: none yet</source>
        <translation>最近的报告：暂无</translation>
    </message>
    <message>
        <source>nothing yet</source>
        <translation>暂无</translation>
    </message>
    <message>
        <source>unknown effect code %1</source>
        <translation>未知灯效代码 %1</translation>
    </message>
    <message>
        <source>unknown mode %1</source>
        <translation>未知模式 %1</translation>
    </message>
    <message>
        <source>Effect: %1</source>
        <translation>灯效：%1</translation>
    </message>
    <message>
        <source>Brightness: %1   Speed: %2</source>
        <translation>亮度：%1   速度：%2</translation>
    </message>
    <message>
        <source>Direction or start: %1</source>
        <translation>方向或起点：%1</translation>
    </message>
    <message>
        <source>Side light: %1</source>
        <translation>侧灯：%1</translation>
    </message>
    <message>
        <source>Side brightness: %1</source>
        <translation>侧灯亮度：%1</translation>
    </message>
    <message>
        <source>Factory restores: %1</source>
        <translation>恢复出厂设置次数：%1</translation>
    </message>
    <message>
        <source>Last report (%1): %2
%3</source>
        <translation>最近的报告（%1）：%2
%3</translation>
    </message>
    <message>
        <source>plugged in</source>
        <translation>已插入</translation>
    </message>
    <message>
        <source>unplugged</source>
        <translation>已拔出</translation>
    </message>
    <message>
        <source>Unplug</source>
        <translation>拔出</translation>
    </message>
    <message>
        <source>Plug in</source>
        <translation>插入</translation>
    </message>
</context>
</TS>
