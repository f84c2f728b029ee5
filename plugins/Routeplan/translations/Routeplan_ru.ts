<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>DialogListObjects</name>
    <message>
        <source>List objects</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogSelectGraphObj</name>
    <message>
        <source>List graphic objects</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GraphObIconText</name>
    <message>
        <source>Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HotSituation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hijacking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kill</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PostMOB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PostDPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PostPPS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PostOMON</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>House</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SubUnit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PoliceStation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ScreetCamera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pharmacy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hospital</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GraphObject</name>
    <message>
        <source>Diameter, m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brush</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IconText</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Polygone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Circle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[New %0 %1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Param</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OperativeBase</name>
    <message>
        <source>Reset data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is unsaved data. It will be destroy. Do you want save it?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanMain</name>
    <message>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Editor panel On/Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expand/Collapse</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanProperties</name>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Select objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change property</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select graph objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Route</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del Route</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del section</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Routeplan</name>
    <message>
        <source>Show on map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set check off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set check on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add route</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del route</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Del section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select graphic objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphic layers/rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New section %0</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RouteplanProperties</name>
    <message>
        <source>Param</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AtStart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EveryDay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plan Perehvat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check time type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message on time in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message on time out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check schedule on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckTimeIn</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckTimeIn, ahead, sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckTimeIn, behind, sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckTimeOut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckTimeOut, ahead, sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CheckTimeOut, behind, sec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delay into</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RouteplanTime</name>
    <message>
        <source>%4 days %3:%2:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>09 \d\ays 09:99:99</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plan Perehvat </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check on </source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
