<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QVeltReport</name>
    <message>
        <location filename="../qveltreport.cpp" line="38"/>
        <source>Statistical report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="38"/>
        <location filename="../qveltreport.cpp" line="40"/>
        <source>Mileage report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="38"/>
        <source>In connect report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="38"/>
        <source>Actions Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="39"/>
        <source>Zone report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="39"/>
        <source>Patrol percent report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="39"/>
        <source>Map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="39"/>
        <source>System message report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="40"/>
        <source>Fuel Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="40"/>
        <source>Mixer Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="40"/>
        <source>Mixer alarms Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="41"/>
        <source>Parking Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="41"/>
        <source>Dayly Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="41"/>
        <source>Crane Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="41"/>
        <source>HistRoute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="42"/>
        <source>Ship&apos;s Fuell Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="42"/>
        <source>Ship&apos;s Specification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="42"/>
        <source>Ship&apos;s Motion Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="42"/>
        <source>Run Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="43"/>
        <source>Accident Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="43"/>
        <source>Ship&apos;s Working Time Report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="43"/>
        <source>Consolidated report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="44"/>
        <source>Plan to intercept</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="44"/>
        <source>Graphic report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="44"/>
        <source>Report about objects without regard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="45"/>
        <source>Analytic report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="45"/>
        <source>Alarms report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="45"/>
        <source>Graphic report on the sensors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="46"/>
        <source>Kards of objects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="46"/>
        <source>Statistic by routes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="46"/>
        <source>Report for 1C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="47"/>
        <source>Verbose statistic report by routes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport.cpp" line="196"/>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="86"/>
        <source>The column list of this report has not arrived yet; select the report again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="132"/>
        <location filename="../qveltreport_dispatch.cpp" line="350"/>
        <source>Daily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="149"/>
        <location filename="../qveltreport_dispatch.cpp" line="349"/>
        <source>One object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="184"/>
        <source>Incorrect objects selection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="188"/>
        <source>You have chosen more than one object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="197"/>
        <location filename="../qveltreport_dispatch.cpp" line="198"/>
        <source>Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="199"/>
        <source>Speed, km/h</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_dispatch.cpp" line="413"/>
        <source>All users</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="42"/>
        <location filename="../qveltreport_format.cpp" line="54"/>
        <location filename="../qveltreport_format.cpp" line="63"/>
        <location filename="../qveltreport_format.cpp" line="165"/>
        <source>No data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="52"/>
        <source>No entry to the zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_format.cpp" line="157"/>
        <source> -  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="170"/>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="197"/>
        <source>Canceled user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="197"/>
        <source>Refused: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreport_present.cpp" line="202"/>
        <location filename="../qveltreport_present.cpp" line="208"/>
        <source>Message</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QVeltReportOptions</name>
    <message>
        <location filename="../qveltreportoptions.cpp" line="15"/>
        <location filename="../qveltreportoptions.cpp" line="51"/>
        <source>Reports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="24"/>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="25"/>
        <source>Map index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="26"/>
        <source>Time of begin work</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="40"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="41"/>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportoptions.cpp" line="42"/>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QVeltReportPage</name>
    <message>
        <location filename="../qveltreportpage.cpp" line="78"/>
        <source>Показывать график</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../qveltreportpage.cpp" line="81"/>
        <source>Выбрать колонки</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
