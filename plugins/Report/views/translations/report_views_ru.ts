<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="ru_RU">
<context>
    <name>Plot</name>
    <message>
        <location filename="../plot.cpp" line="+190" />
        <source>charge </source>
        <translation>заправка </translation>
    </message>
    <message>
        <location line="+0" />
        <source>discharge </source>
        <translation>слив </translation>
    </message>
    <message>
        <location line="+1" />
        <source>l</source>
        <translation>л</translation>
    </message>
</context>
<context>
    <name>PlotOption</name>
    <message>
        <location filename="../plotoption.cpp" line="+28" />
        <source>Chart settings</source>
        <translation>Настройки графика</translation>
    </message>
    <message>
        <location line="+4" />
        <source>Label rotation angle</source>
        <translation>Угол поворота подписей</translation>
    </message>
    <message>
        <location line="+14" />
        <source>Grid</source>
        <translation>Сетка</translation>
    </message>
    <message>
        <location line="+3" />
        <source>Show grid</source>
        <translation>Отображать сетку</translation>
    </message>
</context>
<context>
    <name>Zoomer</name>
    <message>
        <location filename="../zoomer.cpp" line="+38" />
        <source>h</source>
        <translation>ч</translation>
    </message>
</context>
</TS>